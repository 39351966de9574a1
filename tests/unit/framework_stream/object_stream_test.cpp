// The byte encoding of the object stream and its behaviour on hostile input.
#include "framework/stream/object_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/stream/byte_stream.h"

namespace qv::stream {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs fill against a fresh in-memory ObjectStream built without a registry and returns the bytes
// it produced. It also checks that the stream is still ok, so an encoding case fails if writing
// set an error.
Bytes Write(void (*fill)(ObjectStream&)) {
  MemoryStream mem;
  ObjectStream os(mem);
  fill(os);
  EXPECT_TRUE(os.ok());
  return mem.bytes();
}

TEST(ObjectStreamEncoding, PrimitivesAreLittleEndian) {
  EXPECT_EQ(Write([](ObjectStream& s) { s.WriteByte(0x7F); }), (Bytes{0x7F}));
  EXPECT_EQ(Write([](ObjectStream& s) { s.WriteBool(true); }), (Bytes{0x01}));
  EXPECT_EQ(Write([](ObjectStream& s) { s.WriteWord(0x6C21); }), (Bytes{0x21, 0x6C}));
  // -2 as a 16-bit two's complement value is 0xFFFE, stored low byte first as FE FF.
  EXPECT_EQ(Write([](ObjectStream& s) { s.WriteInteger(-2); }), (Bytes{0xFE, 0xFF}));
  EXPECT_EQ(Write([](ObjectStream& s) { s.WriteLongint(-2); }), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Write([](ObjectStream& s) { s.WriteLongint(0x01020304); }),
            (Bytes{0x04, 0x03, 0x02, 0x01}));
}

TEST(ObjectStreamEncoding, TextsAndAbsentValues) {
  // WriteStr uses a one-byte length and StrWrite a two-byte little-endian length. An absent object
  // from Put is written as type code 0 in two zero bytes.
  EXPECT_EQ(Write([](ObjectStream& s) { s.WriteStr("ABC"); }), (Bytes{3, 'A', 'B', 'C'}));
  EXPECT_EQ(Write([](ObjectStream& s) { s.WriteStr(""); }), (Bytes{0}));
  EXPECT_EQ(Write([](ObjectStream& s) { s.StrWrite("Hi"); }), (Bytes{2, 0, 'H', 'i'}));
  EXPECT_EQ(Write([](ObjectStream& s) { s.StrWrite(""); }), (Bytes{0, 0}));
  EXPECT_EQ(Write([](ObjectStream& s) { s.Put(nullptr); }), (Bytes{0, 0}));
  // The first character goes in the low byte: '!' (0x21) and 'l' (0x6C) give 0x6C21.
  EXPECT_EQ(TypeCode('!', 'l'), 0x6C21);
  EXPECT_EQ(TypeCode('@', 's'), 0x7340);
}

TEST(ObjectStreamEncoding, ReadsBackWhatTheTablesGive) {
  // The input is "ABC" with a one-byte length, an empty one-byte text, "Hi" with a two-byte
  // length, an empty two-byte text, then -2 as four bytes, and nothing after it.
  MemoryStream mem(Bytes{3, 'A', 'B', 'C', 0, 2, 0, 'H', 'i', 0, 0, 0xFE, 0xFF, 0xFF, 0xFF});
  ObjectStream os(mem);
  EXPECT_EQ(os.ReadStr(), "ABC");
  EXPECT_EQ(os.ReadStr(), "");  // length 0: absent
  EXPECT_EQ(os.StrRead(), "Hi");
  EXPECT_EQ(os.StrRead(), "");  // length 0: absent
  EXPECT_EQ(os.ReadLongint(), -2);
  EXPECT_TRUE(os.ok());
  EXPECT_EQ(os.ReadByte(), 0);  // past the end
  EXPECT_EQ(os.status(), StreamStatus::kReadError);
}

TEST(ObjectStreamEncoding, LongTextsAreCutOnACharacterBoundary) {
  // 254 'a' plus the two-byte é make 256 bytes, but one length byte holds at most 255. Cutting at
  // 255 would split é, so the text is cut to 254 bytes and the length byte says 254.
  std::string text(254, 'a');
  text += "\xC3\xA9";  // é straddles byte 255
  MemoryStream mem;
  ObjectStream os(mem);
  os.WriteStr(text);
  ASSERT_EQ(mem.bytes().size(), 1u + 254u);
  EXPECT_EQ(mem.bytes()[0], 254);
  EXPECT_EQ(CutAtCharBoundary("abc", 10), "abc");
}

TEST(ObjectStreamHostile, LengthsBeyondTheInputFailWithoutReading) {
  struct Case {
    Bytes bytes;
    bool long_text;
  };
  // Each case announces more bytes than follow, or has no complete length at all. The read must
  // return empty text and set kReadError.
  const Case cases[] = {
      {{5, 'a', 'b'}, false},          // short string cut off
      {{0xFF, 0xFF, 'a', 'b'}, true},  // 65,535 bytes announced, two present
      {{0x10}, true},                  // length itself truncated
      {{}, false},                     // nothing at all
  };
  for (const Case& c : cases) {
    MemoryStream mem(c.bytes);
    ObjectStream os(mem);
    std::string text = c.long_text ? os.StrRead() : os.ReadStr();
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(os.status(), StreamStatus::kReadError);
    // After the first failure reads give zeros and the status stays the first one.
    EXPECT_EQ(os.ReadLongint(), 0);
    EXPECT_EQ(os.status(), StreamStatus::kReadError);
  }
}

// A tiny class family for the registry tests, in a registry of their own.
class Leaf : public Streamable {
 public:
  int32_t value = 0;
  // A Leaf is stored as its value in a four-byte longint; Load reads the fields back in the same
  // order that Store writes them.
  void Store(ObjectStream& s) const override { s.WriteLongint(value); }
  static std::unique_ptr<Leaf> Load(ObjectStream& s) {
    auto leaf = std::make_unique<Leaf>();
    leaf->value = s.ReadLongint();
    return leaf;
  }
};

class Nest : public Streamable {
 public:
  std::unique_ptr<Streamable> child;
  // The child goes through Put, so it is written as its own type code and fields, or as 0 0 when
  // there is no child. Load reads it back with Get, which nests one level deeper for each Nest.
  void Store(ObjectStream& s) const override { s.Put(child.get()); }
  static std::unique_ptr<Nest> Load(ObjectStream& s) {
    auto nest = std::make_unique<Nest>();
    nest->child = s.Get();
    return nest;
  }
};

class Unregistered : public Streamable {
 public:
  // This class is never registered, so Put must refuse it.
  void Store(ObjectStream& s) const override { s.WriteByte(0xAA); }
};

class RegistryTest : public ::testing::Test {
 protected:
  // The registry belongs to the fixture, so these test classes never mix with any other
  // registrations.
  void SetUp() override {
    ASSERT_TRUE(registry.Register<Leaf>(TypeCode('!', 'x'), "Leaf"));
    ASSERT_TRUE(registry.Register<Nest>(TypeCode('!', 'y'), "Nest"));
  }
  TypeRegistry registry;
};

TEST_F(RegistryTest, ACodeAndAClassAreRegisteredOnce) {
  // Each of these is refused: a class already registered under a new code, a code already taken by
  // another class, and code 0, which encodes the absent object.
  EXPECT_FALSE(registry.Register<Leaf>(TypeCode('!', 'z'), "Leaf again"));
  LoadFunction load = [](ObjectStream&) -> std::unique_ptr<Streamable> { return nullptr; };
  EXPECT_FALSE(registry.Register(TypeCode('!', 'x'), typeid(Unregistered), "same code", load));
  EXPECT_FALSE(registry.Register(0, typeid(Unregistered), "code 0 is the absent object", load));
}

TEST_F(RegistryTest, PutWritesTheCodeThenTheFields) {
  MemoryStream mem;
  ObjectStream os(mem, registry);
  Leaf leaf;
  leaf.value = 7;
  os.Put(&leaf);
  EXPECT_TRUE(os.ok());
  // The code 0x21 'x' comes first, little-endian, then 7 as a longint.
  EXPECT_EQ(mem.bytes(), (Bytes{0x21, 'x', 7, 0, 0, 0}));
}

TEST_F(RegistryTest, PutOfAnUnregisteredClassFailsAndWritesNothing) {
  MemoryStream mem;
  ObjectStream os(mem, registry);
  Unregistered u;
  os.Put(&u);
  // The class is checked before anything is written, so not even a type code reaches the stream.
  EXPECT_EQ(os.status(), StreamStatus::kPutError);
  EXPECT_TRUE(mem.bytes().empty());
}

TEST_F(RegistryTest, GetOfAnUnknownCodeFailsWithAbsent) {
  MemoryStream mem(Bytes{0x21, 'w', 1, 2, 3, 4});
  ObjectStream os(mem, registry);
  EXPECT_EQ(os.Get(), nullptr);
  EXPECT_EQ(os.status(), StreamStatus::kGetError);
  // error_code keeps the unknown code that was read, so the failure can be reported.
  EXPECT_EQ(os.error_code(), TypeCode('!', 'w'));
}

TEST_F(RegistryTest, GetAsRefusesAnObjectOfAnotherClass) {
  MemoryStream mem(Bytes{0x21, 'x', 1, 0, 0, 0});
  ObjectStream os(mem, registry);
  // The bytes hold a Leaf, so asking for a Nest gives no object and sets kFormatError rather than
  // kGetError.
  EXPECT_EQ(os.GetAs<Nest>(), nullptr);
  EXPECT_EQ(os.status(), StreamStatus::kFormatError);
}

TEST_F(RegistryTest, AnAbsentReferenceIsNotAnError) {
  MemoryStream mem(Bytes{0, 0});
  ObjectStream os(mem, registry);
  EXPECT_EQ(os.Get(), nullptr);
  EXPECT_TRUE(os.ok());
}

TEST_F(RegistryTest, NestingIsLimited) {
  // Every pair of bytes is a Nest whose child is the next pair, so the Get calls would nest 100000
  // deep; the stream must stop at its limit with kDepthError.
  Bytes deep;
  for (int i = 0; i < 100000; ++i) {
    deep.push_back(0x21);
    deep.push_back('y');
  }
  MemoryStream mem(deep);
  ObjectStream os(mem, registry);
  EXPECT_EQ(os.Get(), nullptr);
  EXPECT_EQ(os.status(), StreamStatus::kDepthError);

  // Nesting within the limit reads back.
  Bytes fine;
  // kMaxDepth - 1 Nests plus one Leaf make a chain of exactly kMaxDepth objects, and that chain
  // must still load.
  for (int i = 0; i < ObjectStream::kMaxDepth - 1; ++i) {
    fine.push_back(0x21);
    fine.push_back('y');
  }
  fine.insert(fine.end(), {0x21, 'x', 1, 0, 0, 0});
  MemoryStream mem2(fine);
  ObjectStream os2(mem2, registry);
  EXPECT_NE(os2.Get(), nullptr);
  EXPECT_TRUE(os2.ok());
}

}  // namespace
}  // namespace qv::stream
