/*
 * Keeps a group's children in two lists: owned_ holds the unique_ptrs that keep the group's own
 * views alive, and order_ holds every child, owned or borrowed, in drawing order from back (index
 * 0) to front. current_ is the one child that is selected and focused; SetCurrent, Remove and
 * ExecView move it. HandleEvent sends focused events through a pre-process pass, the current child
 * and a post-process pass, positional events to the frontmost child under the mouse, and other
 * events to every child. Execute loops until EndModal sets endState and Valid accepts it; ExecView
 * runs a child that way and then puts back the previous state.
 */
#include <algorithm>
#include <climits>

#include "framework/ui/program.h"
#include "framework/ui/view.h"
#include "framework/ui/view_detail.h"

namespace qv::ui {

Group::Group(const Rect& bounds) : View(bounds) {
  options |= ofSelectable;
  eventMask = 0xFFFF;
}

// Every child in order_ loses its owner_ pointer, borrowed ones included, but only the views in
// owned_ are destroyed.
Group::~Group() {
  // Children go first, front to back, while the group is still whole.
  current_ = nullptr;
  for (View* v : order_) v->owner_ = nullptr;
  order_.clear();
  while (!owned_.empty()) owned_.pop_back();
}

View* Group::Insert(std::unique_ptr<View> view) { return InsertBefore(std::move(view), nullptr); }

View* Group::InsertBefore(std::unique_ptr<View> view, View* target) {
  if (!view) return nullptr;
  View* v = view.get();
  // owned_ keeps insertion order, while order_ keeps drawing order, so inserting before target
  // puts the view behind target.
  owned_.push_back(std::move(view));
  v->owner_ = this;
  auto it = target ? std::find(order_.begin(), order_.end(), target) : order_.end();
  order_.insert(it, v);
  // Centred against the group's size: in a group 80 wide, a view 50 wide gets origin.x 15.
  if (v->options & ofCenterX) v->origin.x = (size.x - v->size.x) / 2;
  if (v->options & ofCenterY) v->origin.y = (size.y - v->size.y) / 2;
  // Only the first selectable, visible child becomes current on its own; later ones wait to be
  // selected, and sfDisabled is not checked here.
  if ((v->options & ofSelectable) && (v->state & sfVisible) && !current_)
    SetCurrent(v, SelectMode::kNormal);
  if (state & sfActive) v->SetState(sfActive, true);
  if (Program::application) Program::application->RequestRedraw();
  return v;
}

// Not added to owned_, so Remove later returns null and the caller keeps ownership; the view does
// not become current here.
void Group::InsertBorrowed(View* v) {
  if (!v) return;
  v->owner_ = this;
  order_.push_back(v);
  // A borrowed view (a modal dialog fetched from the resource file) is centred as an owned
  // one is.
  if (v->options & ofCenterX) v->origin.x = (size.x - v->size.x) / 2;
  if (v->options & ofCenterY) v->origin.y = (size.y - v->size.y) / 2;
  if (state & sfActive) v->SetState(sfActive, true);
  if (Program::application) Program::application->RequestRedraw();
}

std::unique_ptr<View> Group::Remove(View* v) {
  auto it = std::find(order_.begin(), order_.end(), v);
  if (it == order_.end()) return nullptr;
  bool wasCurrent = current_ == v;
  if (wasCurrent) {
    FocusView(v, false);
    v->SetState(sfSelected, false);
    current_ = nullptr;
  }
  order_.erase(it);
  v->owner_ = nullptr;
  if (Program::application) Program::application->RequestRedraw();
  std::unique_ptr<View> out;
  for (auto o = owned_.begin(); o != owned_.end(); ++o)
    if (o->get() == v) {
      out = std::move(*o);
      owned_.erase(o);
      break;
    }
  // A removed current view is replaced by the frontmost child that is selectable, visible and
  // enabled, or by none.
  if (wasCurrent) {
    for (auto r = order_.rbegin(); r != order_.rend(); ++r)
      if (((*r)->options & ofSelectable) && ((*r)->state & sfVisible) &&
          !((*r)->state & sfDisabled)) {
        SetCurrent(*r, SelectMode::kNormal);
        break;
      }
  }
  return out;
}

void Group::Destroy(View* v) {
  // With no application, p goes out of scope at return and the view is deleted right away.
  std::unique_ptr<View> p = Remove(v);
  if (p && Program::application) Program::application->Dispose(std::move(p));
}

View* Group::At(int index) const {
  if (index < 0 || size_t(index) >= order_.size()) return nullptr;
  // Index 0 is the frontmost child: with three children, At(0) is order_[2]; IndexOf uses the same
  // numbering.
  return order_[order_.size() - 1 - size_t(index)];
}

int Group::IndexOf(const View* v) const {
  for (size_t i = 0; i < order_.size(); ++i)
    if (order_[i] == v) return int(order_.size() - 1 - i);
  return -1;
}

View* Group::FirstThat(bool (*test)(View*, void*), void* arg) const {
  // Tested front to back; the first match wins.
  for (auto r = order_.rbegin(); r != order_.rend(); ++r)
    if (test(*r, arg)) return *r;
  return nullptr;
}

void Group::MoveInFront(View* v, View* target) {
  auto it = std::find(order_.begin(), order_.end(), v);
  if (it == order_.end()) return;
  order_.erase(it);
  // With a null or absent target, at is end() and v goes to the very front.
  auto at = target ? std::find(order_.begin(), order_.end(), target) : order_.end();
  if (at != order_.end()) ++at;  // in front of target
  order_.insert(at, v);
  if (Program::application) Program::application->RequestRedraw();
}

void Group::FocusView(View* v, bool enable) {
  // A child's focus changes only while the group itself is focused.
  if ((state & sfFocused) && v) v->SetState(sfFocused, enable);
}

void Group::SelectView(View* v, bool enable) {
  if (v) v->SetState(sfSelected, enable);
}

void Group::SetCurrent(View* v, SelectMode mode) {
  if (current_ == v) return;
  Lock();
  FocusView(current_, false);
  // kEnter leaves the old current view selected and kLeave does not select the new one, so
  // ExecView can bring the underlying child back without reselecting it.
  if (mode != SelectMode::kEnter) SelectView(current_, false);
  if (mode != SelectMode::kLeave) SelectView(v, true);
  FocusView(v, true);
  current_ = v;
  Unlock();
}

namespace {

// The next child after the current one in tab order (the order of insertion: back to front)
// that can take the focus: selectable, visible and enabled. Null when none can.
View* NextSelectable(const std::vector<View*>& order, const View* current, bool forwards) {
  if (order.empty()) return nullptr;
  int n = int(order.size());
  int start = 0;
  for (int i = 0; i < n; ++i)
    if (order[size_t(i)] == current) start = i;
  for (int step = 1; step <= n; ++step) {
    // Wraps both ways: with n 4, start 0 and a backward step of 1, i is ((0-1)%4+4)%4 = 3. At step
    // n the current view itself is reached, so it is returned if it is the only candidate.
    int i = ((start + (forwards ? step : -step)) % n + n) % n;
    View* v = order[size_t(i)];
    if ((v->options & ofSelectable) && (v->state & sfVisible) && !(v->state & sfDisabled))
      return v;
  }
  return nullptr;
}

}  // namespace

void Group::SelectNext(bool forwards) {
  if (View* v = NextSelectable(order_, current_, forwards)) v->Select();
}

bool Group::FocusNext(bool forwards) {
  View* v = NextSelectable(order_, current_, forwards);
  // True when no child can take the focus; otherwise the result of v->Focus().
  return v == nullptr || v->Focus();
}

void Group::Redraw() { DrawView(); }

void Group::Unlock() {
  // The lock count never drops below zero.
  if (lock_ > 0) --lock_;
}

void Group::Draw() {
  // Back to front; each shadow darkens what lies under it.
  std::vector<View*> snapshot = order_;
  for (View* v : snapshot) {
    if (!(v->state & sfVisible)) continue;
    v->DrawInto(draw_clip_);
    if ((v->state & sfShadow) && Program::application) {
      Rect sh[2];
      // Shadow cells keep their characters; only the attribute changes, and only inside
      // draw_clip_.
      ShadowRects(GlobalBounds(v), sh);
      screen::CellBuffer& buf = Program::application->ScreenBuffer();
      for (Rect r : sh) {
        r.Intersect(draw_clip_);
        for (int y = r.a.y; y < r.b.y; ++y)
          for (int x = r.a.x; x < r.b.x; ++x) {
            Cell c = buf.At(x, y);
            c.attr = kShadowAttr;
            buf.Set(x, y, c);
          }
      }
    }
  }
}

void Group::DoHandle(View* p, Event& e) {
  if (!p) return;
  // A disabled child still gets events that are neither positional nor focused, such as
  // broadcasts.
  if ((p->state & sfDisabled) && (e.what & (positionalEvents | focusedEvents))) return;
  switch (phase) {
    case Phase::kPreProcess:
      if (!(p->options & ofPreProcess)) return;
      break;
    case Phase::kPostProcess:
      if (!(p->options & ofPostProcess)) return;
      break;
    default:
      break;
  }
  if (e.what & p->eventMask) p->HandleEvent(e);
}

void Group::HandleEvent(Event& e) {
  View::HandleEvent(e);
  // A handler may remove siblings; each view from the snapshot is checked against order_ before it
  // is called.
  auto stillHere = [this](View* v) {
    return std::find(order_.begin(), order_.end(), v) != order_.end();
  };
  // Each pass stops as soon as a handler clears the event, and the later passes are skipped.
  if (e.what & focusedEvents) {
    std::vector<View*> snap(order_.rbegin(), order_.rend());
    phase = Phase::kPreProcess;
    for (View* v : snap) {
      if (e.what == evNothing) break;
      if (stillHere(v)) DoHandle(v, e);
    }
    phase = Phase::kFocused;
    if (e.what != evNothing) DoHandle(current_, e);
    phase = Phase::kPostProcess;
    for (View* v : snap) {
      if (e.what == evNothing) break;
      if (stillHere(v)) DoHandle(v, e);
    }
    phase = Phase::kFocused;
  } else {
    phase = Phase::kFocused;
    if (e.what & positionalEvents) {
      // Only the frontmost child under the mouse gets the event, even if it ignores it.
      for (auto r = order_.rbegin(); r != order_.rend(); ++r)
        if ((*r)->ContainsMouse(e)) {
          DoHandle(*r, e);
          break;
        }
    } else if (e.what != evNothing) {
      std::vector<View*> snap(order_.rbegin(), order_.rend());
      for (View* v : snap) {
        if (e.what == evNothing) break;
        if (stillHere(v)) DoHandle(v, e);
      }
    }
  }
}

void Group::ChangeBounds(const Rect& bounds) {
  // The change in size goes to every child's CalcBounds: growing from 40x10 to 50x12 gives d =
  // (10, 2).
  Point d{bounds.Width() - size.x, bounds.Height() - size.y};
  SetBounds(bounds);
  if (d.x != 0 || d.y != 0) {
    std::vector<View*> snap = order_;
    for (View* v : snap) {
      Rect r;
      v->CalcBounds(r, d);
      v->ChangeBounds(r);
    }
  }
  if (Program::application) Program::application->RequestRedraw();
}

void Group::SetState(uint16_t flag, bool enable) {
  View::SetState(flag, enable);
  if (flag == sfActive || flag == sfDragging) {
    // sfActive and sfDragging reach every child; sfFocused reaches only the current one.
    for (View* v : std::vector<View*>(order_)) v->SetState(flag, enable);
  } else if (flag == sfFocused) {
    if (current_) current_->SetState(sfFocused, enable);
  }
}

bool Group::Valid(uint16_t command) {
  if (command == cmReleasedFocus) {
    // On cmReleasedFocus only a current child with ofValidate is asked; any other command asks
    // every child and stops at the first refusal.
    if (current_ && (current_->options & ofValidate)) return current_->Valid(command);
    return true;
  }
  for (View* v : std::vector<View*>(order_))
    if (!v->Valid(command)) return false;
  return true;
}

uint16_t Group::Execute() {
  Program* app = Program::application;
  if (app) app->EnterLoop();
  // The outer loop repeats while Valid refuses endState. While the application is aborting,
  // endState becomes cmQuit for the application itself and cmCancel for anything else, and the
  // outer loop then ends.
  do {
    endState = 0;
    do {
      Event e;
      GetEvent(e);
      HandleEvent(e);
      if (e.what != evNothing) EventError(e);
      if (endState == 0 && app && app->Aborting()) endState = (this == app) ? cmQuit : cmCancel;
    } while (endState == 0);
  } while (!Valid(endState) && !(app && app->Aborting()));
  if (app) app->LeaveLoop();
  return endState;
}

void Group::EndModal(uint16_t command) {
  // Only the modal group records the command; any other group passes it on through View::EndModal.
  if (state & sfModal)
    endState = command;
  else
    View::EndModal(command);
}

uint16_t Group::ExecView(View* p) {
  if (!p) return cmCancel;
  Program* app = Program::application;
  uint16_t saveOptions = p->options;
  Group* saveOwner = p->owner_;
  View* saveTop = app ? app->ModalView() : nullptr;
  View* saveCurrent = current_;
  CommandSet saveCommands = GetCommands();
  if (app) app->SetModalView(p);
  // Options, owner, modal view, current child and command set are saved first and put back in
  // reverse after Execute.
  p->options &= uint16_t(~ofSelectable);
  p->SetState(sfModal, true);
  if (!saveOwner) InsertBorrowed(p);
  SetCurrent(p, SelectMode::kEnter);
  uint16_t result = p->Execute();
  if (!saveOwner) {
    // current_ is cleared before Remove, so Remove picks no new current view and
    // SetCurrent(saveCurrent, kLeave) brings back the earlier child without selecting it again.
    if (current_ == p) {
      FocusView(p, false);
      current_ = nullptr;
    }
    Remove(p);
  }
  SetCurrent(saveCurrent, SelectMode::kLeave);
  p->SetState(sfModal, false);
  p->options = saveOptions;
  if (app) {
    app->SetModalView(saveTop);
    app->RequestRedraw();
  }
  SetCommands(saveCommands);
  return result;
}

uint16_t Group::GetHelpCtx() {
  // The current child's help context wins unless it is hcNoContext; then the group's own is used.
  uint16_t h = current_ ? current_->GetHelpCtx() : hcNoContext;
  return h != hcNoContext ? h : View::GetHelpCtx();
}

size_t Group::DataSize() {
  size_t n = 0;
  // Records are laid out in order_ order, back to front, borrowed views included; GetData and
  // SetData walk the same order.
  for (View* v : order_) n += v->DataSize();
  return n;
}

void Group::GetData(void* rec) {
  auto* p = static_cast<uint8_t*>(rec);
  for (View* v : order_) {
    v->GetData(p);
    p += v->DataSize();
  }
}

void Group::SetData(const void* rec) {
  auto* p = static_cast<const uint8_t*>(rec);
  for (View* v : order_) {
    v->SetData(p);
    p += v->DataSize();
  }
}

void Group::Awaken() {
  for (View* v : order_) v->Awaken();
}

}  // namespace qv::ui
