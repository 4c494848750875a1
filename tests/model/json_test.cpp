/*
 * Replaces the global allocation functions with malloc-based ones that add to an atomic counter,
 * then tests Json, its key type FieldName and the order that FieldLess gives. The replacement
 * holds for the whole program, but only the lookup test reads the counter, as the difference
 * between two loads. The other tests cover member order, key names that share one string, diff and
 * patch, the conversion of enumeration values and the building of the name table by several
 * threads.
 */
#include "model/json.h"
#include "model/access.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <set>
#include <thread>

namespace {

// Counts global allocations so that lookups can be shown not to allocate.
std::atomic<long> gAllocations{0};

} // namespace

void* operator new(std::size_t n)
{
    ++gAllocations;
    // malloc(0) may return null, which would pass for exhausted memory here, so a request for zero
    // bytes asks for one.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The standard library's temporary buffers (std::stable_sort) use the
// non-throwing form; it must come from the same allocator as the delete above.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    ++gAllocations;
    return std::malloc(n ? n : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

using tavlo::Json;
using tavlo::detail::FieldLess;
using tavlo::detail::FieldName;

TEST(ScoreDocument, MembersFollowByteOrderNotInsertionOrder)
{
    const Json j = Json::parse(R"({"value":1,"string":2,"$type":"Note","Beat":3,"$enum":"X"})");
    EXPECT_EQ(j.dump(), R"({"$enum":"X","$type":"Note","Beat":3,"string":2,"value":1})");

    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"$enum", "$type", "Beat", "string", "value"}));
}

TEST(ScoreDocument, HighBytesSortAfterAsciiLetters)
{
    FieldLess less;
    // The first byte, 0xC3, is 195 unsigned but -61 where char is signed, so comparing plain chars
    // could put it before "A" instead of after "~" (126).
    const std::string high = "\xc3\xa9t\xc3\xa9";
    for (const char* ascii : {"A", "Z", "a", "z", "zzzz", "~"}) {
        EXPECT_TRUE(less(FieldName(ascii), FieldName(high))) << ascii;
        EXPECT_FALSE(less(FieldName(high), FieldName(ascii))) << ascii;
    }
    EXPECT_TRUE(less(std::string_view("ab"), std::string_view("abc")));
    EXPECT_FALSE(less(std::string_view("abc"), std::string_view("ab")));
    EXPECT_FALSE(less(FieldName(""), FieldName("")));
}

TEST(ScoreDocument, CommonNamesShareOneString)
{
    const FieldName a("notes"), b(std::string("notes"));
    EXPECT_EQ(a.identity(), b.identity());

    // "lyrics" is not in the common table, so two names built from it have different identities
    // and equality has to fall back on the text.
    const FieldName c("lyrics"), d("lyrics");
    EXPECT_NE(c.identity(), d.identity());
    EXPECT_EQ(c, d);
    FieldLess less;
    EXPECT_FALSE(less(c, d));
    EXPECT_FALSE(less(d, c));
}

TEST(ScoreDocument, CommonNameTableHas69Names)
{
    const auto t = FieldName::commonNames();
    EXPECT_EQ(t.size(), 69u);
    for (const char* name : {"$enum", "$type", "voices", "velocity", "tripletFeel", "headerIndex"})
        EXPECT_TRUE(t.count(name)) << name;
    EXPECT_FALSE(t.count("lyrics"));
}

TEST(ScoreDocument, ParseDumpDiffPatchAndPointers)
{
    const Json a = Json::parse(R"({"song":{"tracks":[{"name":"Lead","strings":[64,59]}],"tempo":120}})");
    Json b = a;
    tavlo::trackRecord(b, 0)["name"] = "Rhythm";
    b["song"]["tempo"] = 90;
    b["song"]["lyrics"] = Json::object({{"text", "la"}});

    const Json patch = Json::diff(a, b);
    // One operation each for the changed name, the changed tempo and the added lyrics.
    EXPECT_EQ(patch.size(), 3u);
    EXPECT_EQ(a.patch(patch), b);
    EXPECT_EQ(b.patch(Json::diff(b, a)), a);

    const Json::json_pointer p("/song/tracks/0/name");
    EXPECT_EQ(b.at(p), "Rhythm");
    EXPECT_TRUE(b.contains(Json::json_pointer("/song/lyrics")));
    EXPECT_EQ(Json::parse(b.dump()), b);
    // Flattening turns empty arrays and objects into null, so this round trip needs a document
    // without them.
    EXPECT_EQ(b.flatten().unflatten(), b);
    EXPECT_NE(std::hash<Json>{}(a), std::hash<Json>{}(b));
}

TEST(ScoreDocument, LiteralLookupsDoNotAllocate)
{
    const Json j = Json::parse(R"({"notes":[1],"lyrics":"x","value":3})");
    // The std::string key is built before the first load and the expectations run after the
    // second, so that neither can add to the count.
    const std::string key = "lyrics";
    const long before = gAllocations.load();
    bool found = j.contains("lyrics") && j.contains("notes") && !j.contains("absent");
    found = found && j.find("lyrics") != j.end() && j.count(key) == 1;
    const Json& v = j.at("value");
    const Json& l = j.at(std::string_view("lyrics"));
    const long after = gAllocations.load();
    EXPECT_TRUE(found);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(l, "x");
    EXPECT_EQ(after, before);
}

TEST(ScoreDocument, EnumValue)
{
    struct Case {
        const char* text;
        int expected;
    };
    // Conversion drops the fraction toward zero: 2.9 gives 2 and -3.7 gives -3, not -4.
    for (const Case& c : {Case{R"({"$enum":"NoteType","value":2.9})", 2},
                          Case{R"({"$enum":"NoteType","value":true})", 1},
                          Case{R"({"$enum":"NoteType","value":-3.7})", -3},
                          Case{R"({"$enum":"NoteType","value":7})", 7}})
        EXPECT_EQ(tavlo::enumValue(Json::parse(c.text)), c.expected) << c.text;

    EXPECT_THROW(tavlo::enumValue(Json::parse(R"({"$enum":"NoteType"})")), Json::out_of_range);
    EXPECT_THROW(tavlo::enumValue(Json::parse(R"({"value":"2"})")), Json::type_error);
    EXPECT_THROW(tavlo::enumValue(Json::parse("[1]")), Json::type_error);
    // 1e300 fits no int and is refused with a std::runtime_error, a type the JSON library's own
    // exceptions do not derive from.
    EXPECT_THROW(tavlo::enumValue(Json::parse(R"({"value":1e300})")), std::runtime_error);
}

TEST(ScoreDocument, TableBuiltOnceUnderContention)
{
    // The first keys of the process may be made by many threads at once; each
    // must see the same complete table.
    std::vector<std::thread> threads;
    // Both vectors get their full size up front and each thread writes only its own index, so no
    // lock is needed; the joins come before the first read.
    std::vector<const std::string*> seen(16, nullptr);
    std::vector<std::size_t> sizes(16, 0);
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([&, i] {
            FieldName k("voices");
            seen[i] = k.identity();
            sizes[i] = FieldName::table().size();
        });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_EQ(sizes[i], 69u);
    }
}
