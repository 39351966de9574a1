// The storage behind every list of the catalog: an ordered sequence of owned nodes. A single
// node is held directly (most files have one version of one block), short sequences are a
// plain vector, and past kTreeThreshold items the sequence becomes a treap keyed
// by position (each tree node knows its subtree's size), so that insertion, removal, access
// by position and the position of a given node all take logarithmic time even in a
// directory of 200,000 entries. The tree also counts the folder entries of each subtree,
// which gives the index-th subdirectory of a directory in logarithmic time.
//
// Node must provide `void* sequence_slot_` (the tree node holding it, for position lookups)
// and `bool IsFolderEntry() const`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qv::lists {

template <class Node>
class NodeSequence {
 public:
  static constexpr size_t kTreeThreshold = 48;

  NodeSequence() = default;
  NodeSequence(const NodeSequence&) = delete;
  NodeSequence& operator=(const NodeSequence&) = delete;
  ~NodeSequence() { Clear(); }

  size_t size() const {
    if (single_) return 1;
    if (const TreeNode* r = root()) return r->size;
    return flat().size();
  }
  bool empty() const { return size() == 0; }

  Node* At(size_t index) const {
    if (single_) return index == 0 ? single_.get() : nullptr;
    const TreeNode* t = root();
    if (t == nullptr) return index < flat().size() ? flat()[index].get() : nullptr;
    if (index >= t->size) return nullptr;
    for (;;) {
      size_t left = Size(t->left.get());
      if (index < left) {
        t = t->left.get();
      } else if (index == left) {
        return t->item.get();
      } else {
        index -= left + 1;
        t = t->right.get();
      }
    }
  }

  void Insert(size_t index, std::unique_ptr<Node> item) {
    if (index > size()) index = size();
    item->sequence_slot_ = nullptr;
    if (size() == 0) {
      rep_.reset();
      single_ = std::move(item);
      return;
    }
    if (single_) flat_mut().push_back(std::move(single_));
    if (root() == nullptr) {
      auto& flat = flat_mut();
      flat.insert(flat.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
      if (flat.size() > kTreeThreshold) BuildTree();
      return;
    }
    TreePtr single = MakeTreeNode(std::move(item));
    TreePtr a, b;
    TreePtr& r = root_mut();
    Split(std::move(r), index, a, b);
    r = Merge(Merge(std::move(a), std::move(single)), std::move(b));
    r->parent = nullptr;
  }

  std::unique_ptr<Node> Erase(size_t index) {
    if (index >= size()) return nullptr;
    if (single_) return std::move(single_);
    if (root() == nullptr) {
      auto& flat = flat_mut();
      std::unique_ptr<Node> item = std::move(flat[index]);
      flat.erase(flat.begin() + static_cast<std::ptrdiff_t>(index));
      if (flat.size() == 1) {
        single_ = std::move(flat[0]);
        rep_.reset();
      }
      return item;
    }
    TreePtr a, rest, middle, c;
    TreePtr& r = root_mut();
    Split(std::move(r), index, a, rest);
    Split(std::move(rest), 1, middle, c);
    r = Merge(std::move(a), std::move(c));
    if (r) r->parent = nullptr;
    std::unique_ptr<Node> item = std::move(middle->item);
    item->sequence_slot_ = nullptr;
    Trim();
    return item;
  }

  // Position of a node held by this sequence, or nothing.
  std::optional<size_t> PositionOf(const Node* item) const {
    if (item == nullptr) return std::nullopt;
    if (single_) return single_.get() == item ? std::optional<size_t>(0) : std::nullopt;
    const TreeNode* r = root();
    if (r == nullptr) {
      const auto& flat = this->flat();
      for (size_t i = 0; i < flat.size(); ++i)
        if (flat[i].get() == item) return i;
      return std::nullopt;
    }
    const auto* t = static_cast<const TreeNode*>(item->sequence_slot_);
    if (t == nullptr || t->item.get() != item) return std::nullopt;
    size_t index = Size(t->left.get());
    while (t->parent != nullptr) {
      if (t->parent->right.get() == t) index += Size(t->parent->left.get()) + 1;
      t = t->parent;
    }
    if (t != r) return std::nullopt;  // a node of another sequence
    return index;
  }

  // The nodes just before and just after `item` (absent at the ends). `index` is the item's
  // position, which the flat form needs and the tree form ignores.
  void Adjacent(const Node* item, size_t index, Node*& before, Node*& after) const {
    before = nullptr;
    after = nullptr;
    if (single_) return;
    if (root() == nullptr) {
      const auto& flat = this->flat();
      before = index > 0 && index - 1 < flat.size() ? flat[index - 1].get() : nullptr;
      after = index + 1 < flat.size() ? flat[index + 1].get() : nullptr;
      return;
    }
    const auto* t = static_cast<const TreeNode*>(item->sequence_slot_);
    if (t == nullptr) return;
    // In-order predecessor and successor through the parent links: near the node, so
    // cheaper than two descents from the root.
    if (t->left) {
      const TreeNode* p = t->left.get();
      while (p->right) p = p->right.get();
      before = p->item.get();
    } else {
      const TreeNode* c = t;
      while (c->parent && c->parent->left.get() == c) c = c->parent;
      if (c->parent) before = c->parent->item.get();
    }
    if (t->right) {
      const TreeNode* p = t->right.get();
      while (p->left) p = p->left.get();
      after = p->item.get();
    } else {
      const TreeNode* c = t;
      while (c->parent && c->parent->right.get() == c) c = c->parent;
      if (c->parent) after = c->parent->item.get();
    }
  }

  size_t FolderCount() const {
    if (single_) return single_->IsFolderEntry() ? 1 : 0;
    if (const TreeNode* r = root()) return r->folders;
    size_t n = 0;
    for (const auto& p : flat()) n += p->IsFolderEntry() ? 1 : 0;
    return n;
  }

  // The index-th node whose IsFolderEntry() is true.
  Node* FolderAt(size_t index) const {
    if (single_) return index == 0 && single_->IsFolderEntry() ? single_.get() : nullptr;
    const TreeNode* t = root();
    if (t == nullptr) {
      for (const auto& p : flat())
        if (p->IsFolderEntry() && index-- == 0) return p.get();
      return nullptr;
    }
    if (index >= t->folders) return nullptr;
    for (;;) {
      size_t left = Folders(t->left.get());
      size_t own = t->item->IsFolderEntry() ? 1 : 0;
      if (index < left) {
        t = t->left.get();
      } else if (index < left + own) {
        return t->item.get();
      } else {
        index -= left + own;
        t = t->right.get();
      }
    }
  }

  // First position whose node does not satisfy `before` (the sequence must be partitioned:
  // every node satisfying it comes first).
  template <class Pred>
  size_t LowerBound(Pred before) const {
    if (single_) return before(single_.get()) ? 1 : 0;
    const TreeNode* t = root();
    if (t == nullptr) {
      const auto& flat = this->flat();
      size_t lo = 0, hi = flat.size();
      while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (before(flat[mid].get())) {
          lo = mid + 1;
        } else {
          hi = mid;
        }
      }
      return lo;
    }
    size_t result = 0;
    while (t != nullptr) {
      if (before(t->item.get())) {
        result += Size(t->left.get()) + 1;
        t = t->right.get();
      } else {
        t = t->left.get();
      }
    }
    return result;
  }

  // Takes every node out, in order; the sequence is empty afterwards.
  std::vector<std::unique_ptr<Node>> TakeAll() {
    std::vector<std::unique_ptr<Node>> out;
    if (single_) {
      out.push_back(std::move(single_));
      return out;
    }
    if (!rep_) return out;
    if (!rep_->root) {
      out.swap(rep_->flat);
      rep_.reset();
      return out;
    }
    out.reserve(rep_->root->size);
    // Iterative in-order walk that dismantles the tree as it goes.
    std::vector<TreePtr> stack;
    TreePtr t = std::move(rep_->root);
    rep_.reset();
    while (t || !stack.empty()) {
      while (t) {
        TreePtr left = std::move(t->left);
        stack.push_back(std::move(t));
        t = std::move(left);
      }
      TreePtr top = std::move(stack.back());
      stack.pop_back();
      top->item->sequence_slot_ = nullptr;
      out.push_back(std::move(top->item));
      t = std::move(top->right);
    }
    return out;
  }

  // Replaces the contents with `items`, in order; linear time.
  void Assign(std::vector<std::unique_ptr<Node>> items) {
    Clear();
    for (auto& p : items) p->sequence_slot_ = nullptr;
    if (items.empty()) return;
    if (items.size() == 1) {
      single_ = std::move(items[0]);
      return;
    }
    flat_mut() = std::move(items);
    if (rep_->flat.size() > kTreeThreshold) BuildTree();
  }

  void Clear() {
    std::vector<std::unique_ptr<Node>> all = TakeAll();
    // Destroy from the back so that nothing depends on destruction order.
    while (!all.empty()) all.pop_back();
  }

 private:
  struct TreeNode;
  using TreePtr = std::unique_ptr<TreeNode>;
  struct TreeNode {
    std::unique_ptr<Node> item;
    TreePtr left, right;
    TreeNode* parent = nullptr;
    uint32_t size = 1;
    uint32_t folders = 0;
  };

  static size_t Size(const TreeNode* t) { return t ? t->size : 0; }
  static size_t Folders(const TreeNode* t) { return t ? t->folders : 0; }
  // Heap priority from the node's address: a fixed pseudo-random number per node, with
  // nothing to store.
  static uint64_t Priority(const TreeNode* t) {
    uint64_t x = reinterpret_cast<uintptr_t>(t);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
  }
  static void Pull(TreeNode* t) {
    t->size = static_cast<uint32_t>(1 + Size(t->left.get()) + Size(t->right.get()));
    t->folders = static_cast<uint32_t>((t->item->IsFolderEntry() ? 1 : 0) + Folders(t->left.get()) +
                                       Folders(t->right.get()));
    if (t->left) t->left->parent = t;
    if (t->right) t->right->parent = t;
  }
  static TreePtr MakeTreeNode(std::unique_ptr<Node> item) {
    auto t = std::make_unique<TreeNode>();
    item->sequence_slot_ = t.get();
    t->item = std::move(item);
    Pull(t.get());
    return t;
  }
  static TreePtr Merge(TreePtr a, TreePtr b) {
    if (!a) return b;
    if (!b) return a;
    if (Priority(a.get()) > Priority(b.get())) {
      a->right = Merge(std::move(a->right), std::move(b));
      Pull(a.get());
      return a;
    }
    b->left = Merge(std::move(a), std::move(b->left));
    Pull(b.get());
    return b;
  }
  // a receives the first k nodes of t, b the rest.
  static void Split(TreePtr t, size_t k, TreePtr& a, TreePtr& b) {
    if (!t) {
      a.reset();
      b.reset();
      return;
    }
    if (Size(t->left.get()) >= k) {
      TreePtr l;
      Split(std::move(t->left), k, a, l);
      t->left = std::move(l);
      Pull(t.get());
      t->parent = nullptr;
      b = std::move(t);
    } else {
      TreePtr r;
      Split(std::move(t->right), k - Size(t->left.get()) - 1, r, b);
      t->right = std::move(r);
      Pull(t.get());
      t->parent = nullptr;
      a = std::move(t);
    }
  }
  // Cartesian-tree construction over the flat vector: linear, and a true treap.
  void BuildTree() {
    std::vector<std::unique_ptr<Node>> flat = std::move(flat_mut());
    std::vector<TreePtr> spine;  // right spine, root first
    for (auto& item : flat) {
      TreePtr t = MakeTreeNode(std::move(item));
      TreePtr last;
      while (!spine.empty() && Priority(spine.back().get()) < Priority(t.get())) {
        TreePtr top = std::move(spine.back());
        spine.pop_back();
        if (last) {
          top->right = std::move(last);
          Pull(top.get());
        }
        last = std::move(top);
      }
      if (last) {
        t->left = std::move(last);
        Pull(t.get());
      }
      spine.push_back(std::move(t));
    }
    TreePtr last;
    while (!spine.empty()) {
      TreePtr top = std::move(spine.back());
      spine.pop_back();
      if (last) {
        top->right = std::move(last);
        Pull(top.get());
      }
      last = std::move(top);
    }
    rep_->flat = std::vector<std::unique_ptr<Node>>();
    rep_->root = std::move(last);
    if (rep_->root) rep_->root->parent = nullptr;
  }

  // Two words per list: most lists hold one node, and only longer ones pay for a vector or
  // a tree.
  struct Rep {
    std::vector<std::unique_ptr<Node>> flat;
    TreePtr root;
  };
  static const std::vector<std::unique_ptr<Node>>& NoFlat() {
    static const std::vector<std::unique_ptr<Node>> none;
    return none;
  }
  const std::vector<std::unique_ptr<Node>>& flat() const { return rep_ ? rep_->flat : NoFlat(); }
  std::vector<std::unique_ptr<Node>>& flat_mut() {
    if (!rep_) rep_ = std::make_unique<Rep>();
    return rep_->flat;
  }
  TreeNode* root() const { return rep_ ? rep_->root.get() : nullptr; }
  TreePtr& root_mut() {
    if (!rep_) rep_ = std::make_unique<Rep>();
    return rep_->root;
  }
  // Frees the representation once it holds nothing.
  void Trim() {
    if (rep_ && rep_->flat.empty() && !rep_->root) rep_.reset();
  }

  std::unique_ptr<Node> single_;
  std::unique_ptr<Rep> rep_;
};

}  // namespace qv::lists
