// Finding score.gpif in zip archives, and reading GPIF XML into a tree.
#include "messages.h"
#include "gp/modern/gpif.h"

#include "zipfixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace tavlo::gp;
using tavlo::test::writeZip;

using tavlo::test::messageOf;

// Both the folder and the file name match without regard to case, as the third name shows. The
// unrelated entry comes first, so the score has to be found by its path and not by its place in
// the archive.
TEST(GpArchive, AcceptsTheScoreAtTheTopOrInContent)
{
    for (const char* name : {"Content/score.gpif", "score.gpif", "content/SCORE.GPIF"}) {
        SCOPED_TRACE(name);
        const QByteArray zip = writeZip({{"Content/other.xml", "x"}, {name, "<GPIF/>"}});
        EXPECT_EQ(archiveScore(zip), QByteArray("<GPIF/>"));
    }
}

// Both orders are tried because the position in the archive decides, not the folder: whichever
// entry comes second supplies the score.
TEST(GpArchive, TheLaterOfTwoScoreEntriesWins)
{
    EXPECT_EQ(archiveScore(writeZip({{"score.gpif", "first"}, {"Content/score.gpif", "second"}})), "second");
    EXPECT_EQ(archiveScore(writeZip({{"Content/score.gpif", "first"}, {"score.gpif", "second"}})), "second");
}

TEST(GpArchive, FailsWithTheReasonOfEachDefect)
{
    struct Case {
        const char* name;
        // Input is built only when its case runs, inside the loop's SCOPED_TRACE, so a failure
        // while building it is reported under the right case name.
        std::function<QByteArray()> input;
        const char* message;
    };
    // The 10 MiB string is captured by reference in one of the cases, so it has to be declared
    // before them and stay alive until the loop ends.
    const std::string big(10 * 1024 * 1024, 'a');
    const Case cases[] = {
        {"score in another folder", [] { return writeZip({{"Content/other/score.gpif", "<GPIF/>"}}); },
         "This GP archive does not contain score.gpif"},
        {"no entries at all", [] { return writeZip({{"Content/a.xml", "x"}}); },
         "This GP archive does not contain score.gpif"},
        {"empty score entry", [] { return writeZip({{"Content/score.gpif", ""}}); },
         "GPIF score exceeds the import size limit"},
        {"declared size above 128 MiB",
         [] {
             QByteArray zip = writeZip({{"Content/score.gpif", "<GPIF/>"}});
             // 134217729 is 128 * 1024 * 1024 + 1, one byte past the limit. The real content is
             // only 7 bytes, so the refusal must come from the declared size.
             tavlo::test::patchDeclaredSize(zip, "Content/score.gpif", 134217729);
             return zip;
         },
         "GPIF score exceeds the import size limit"},
        {"an earlier oversized entry",
         [] {
             QByteArray zip = writeZip({{"score.gpif", "<GPIF/>"}, {"Content/score.gpif", "<GPIF/>"}});
             // A declared size of 0 gives the same message as one that is too large. The later
             // entry would win the choice of score, yet it does not rescue the archive: the
             // earlier score entry is checked as well.
             tavlo::test::patchDeclaredSize(zip, "score.gpif", 0);
             return zip;
         },
         "GPIF score exceeds the import size limit"},
        {"inflates beyond its declared size",
         [&big] {
             QByteArray zip = writeZip({{"Content/score.gpif", big}});
             // 1000 bytes is within the size limit, so this passes the first check. The mismatch
             // shows up only while inflating 10 MiB of content, hence the "damaged" message.
             tavlo::test::patchDeclaredSize(zip, "Content/score.gpif", 1000);
             return zip;
         },
         "The compressed GPIF score is damaged"},
        {"inflates short of its declared size",
         [] {
             QByteArray zip = writeZip({{"Content/score.gpif", std::string(5000, 'b')}});
             // The opposite mismatch: the data ends cleanly after 5000 bytes, 1000 short of what
             // was declared. Ending early counts as damage too and does not yield a shorter score.
             tavlo::test::patchDeclaredSize(zip, "Content/score.gpif", 6000);
             return zip;
         },
         "The compressed GPIF score is damaged"},
        {"corrupt deflate data",
         [] {
             // Changing numbers (0, 919, 838, ...) keep the text from collapsing into a few
             // repeats, so the compressed data is long enough to be damaged in its middle.
             std::string text;
             for (int i = 0; i < 4000; ++i)
                 text += std::to_string(i * 7919 % 1000) + ' ';
             QByteArray zip = writeZip({{"Content/score.gpif", text}});
             const auto [at, length] = tavlo::test::compressedData(zip, "Content/score.gpif");
             // Inverting eight bytes from one third of the way in leaves the archive's headers and
             // lengths as they were, so the entry is still found and only its data is wrong.
             for (qsizetype k = at + length / 3; k < at + length / 3 + 8; ++k)
                 zip[k] = char(~zip[k]);
             return zip;
         },
         "The compressed GPIF score is damaged"},
        {"stored data that fails its checksum",
         [] {
             // The entry is stored without compression here, so the changed byte turns "<GPIF/>"
             // into "<XPIF/>" with the same length. Neither size nor inflating can reveal that;
             // only the checksum does.
             QByteArray zip = writeZip({{"Content/score.gpif", "<GPIF/>"}}, false);
             const auto [at, length] = tavlo::test::compressedData(zip, "Content/score.gpif");
             zip[at + 1] = 'X';
             return zip;
         },
         "The compressed GPIF score is damaged"},
        {"PK and garbage", [] { return QByteArray("PK\x03\x04", 4) + " this is not an archive at all"; },
         "Could not read GP archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray input = c.input();
        // An empty input would mean that the fixture built nothing, and the message compared below
        // would then say nothing about the defect under test.
        ASSERT_FALSE(input.isEmpty());
        EXPECT_EQ(messageOf([&] { archiveScore(input); }), c.message);
    }
}

// --- XML ---------------------------------------------------------------------

std::string parseError(const QByteArray& xml, bool fromGpx = false)
{
    // Each call parses into a fresh context, so identifiers indexed by one case cannot count as
    // duplicates in the next. When nothing is thrown the result is "(no error)".
    return messageOf([&] {
        GpifContext context;
        parseGpif(context, xml, fromGpx);
    });
}

// The count includes the GPIF root, which is why both loops start at 1: nested(3) gives a root
// holding two nested elements.
QByteArray nested(int levels)
{
    QByteArray xml = "<GPIF>";
    for (int i = 1; i < levels; ++i)
        xml += "<a>";
    for (int i = 1; i < levels; ++i)
        xml += "</a>";
    return xml + "</GPIF>";
}

TEST(GpifXml, RefusesWhatTheImportCannotTrust)
{
    struct Case {
        const char* name;
        QByteArray xml;
        const char* message;
    };
    const Case cases[] = {
        {"document type", "<?xml version=\"1.0\"?><!DOCTYPE GPIF [<!ENTITY e \"x\">]><GPIF>&e;</GPIF>",
         "GPIF document types are not supported"},
        {"65 levels", nested(65), "GPIF XML exceeds its structural limits"},
        {"root Score", "<Score><Title>x</Title></Score>", "The GP archive does not contain a GPIF score"},
        {"duplicate note id", "<GPIF><Notes><Note id=\"3\"/><Note id=\"3\"/></Notes></GPIF>",
         "Duplicate GPIF identifier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseError(c.xml), c.message);
    }
    // Together with the 65-level case above, this pins the depth limit exactly: 64 levels pass and
    // one more is refused.
    EXPECT_EQ(parseError(nested(64)), "(no error)");
    // Identifiers need to be unique only within their own section, so a note and a beat may share
    // 3.
    EXPECT_EQ(parseError("<GPIF><Notes><Note id=\"3\"/></Notes><Beats><Beat id=\"3\"/></Beats></GPIF>"), "(no error)");
    // Empty and absent identifiers are not indexed as duplicates, however often they occur.
    EXPECT_EQ(parseError("<GPIF><Notes><Note id=\"\"/><Note id=\"\"/><Note/></Notes></GPIF>"), "(no error)");
    // The text after the prefix is the XML reader's own description, so the test asks only that
    // the prefix stands at position 0 and that something follows it.
    const std::string unclosed = parseError("<GPIF><Score><Title>x</Score></GPIF>");
    EXPECT_EQ(unclosed.rfind("Invalid GPIF XML: ", 0), 0u) << unclosed;
    EXPECT_GT(unclosed.size(), std::string("Invalid GPIF XML: ").size());
}

TEST(GpifXml, BuildsTheTreeWithTextAttributesAndIndex)
{
    GpifContext context;
    // The title is split into two CDATA parts around a comment and must come out joined. The note
    // carries a namespace prefix and two "kind" attributes that differ only by prefix; elements
    // lose the prefix, while the unprefixed attribute is the one found.
    parseGpif(context,
              "<GPIF xmlns:g=\"urn:x\"><Score><Title><![CDATA[Maro]]><!-- c --><![CDATA[oned]]></Title></Score>"
              "<Notes><g:Note id=\"7\" g:kind=\"a\" kind=\"b\"><Properties><Property name=\"Bended\"/>"
              "<Property name=\"BendOriginValue\"><Float>25.5</Float></Property>"
              "<Property name=\"BendMiddleValue\"><Float>inf</Float></Property>"
              "<Property name=\"BendDestinationValue\"><Float>x</Float></Property>"
              "</Properties></g:Note></Notes></GPIF>",
              false);
    const GpifElement& root = context.root;
    EXPECT_EQ(root.child(u"Score").childText(u"Title"), "Marooned");
    const GpifElement& note = context.resolve("Notes", "7");
    EXPECT_EQ(note.name, "Note");
    EXPECT_EQ(note.attribute(u"kind"), "b");
    EXPECT_TRUE(note.attribute(u"missing").isNull());
    EXPECT_TRUE(note.property(u"Bended").present());
    EXPECT_FALSE(note.property(u"Slide").present());
    // The property name is put together from the two parts, here "BendOriginValue". The last
    // argument is returned when no finite number can be read: "inf", "x" and a missing property
    // all fall back to it.
    EXPECT_EQ(note.propertyFloat(u"Bend", u"OriginValue", -1), 25.5);
    EXPECT_EQ(note.propertyFloat(u"Bend", u"MiddleValue", -1), -1);
    EXPECT_EQ(note.propertyFloat(u"Bend", u"DestinationValue", -1), -1);
    EXPECT_EQ(note.propertyFloat(u"Bend", u"Missing", -2), -2);
    EXPECT_FALSE(root.child(u"Nothing").present());
    // A section that is absent altogether and an identifier unknown within an existing section
    // give different messages. Optional children and properties, by contrast, come back as
    // elements that are not present.
    EXPECT_EQ(messageOf([&] { context.resolve("Beats", "1"); }), "Missing GPIF Beats");
    EXPECT_EQ(messageOf([&] { context.resolve("Notes", "8"); }), "Broken GPIF Notes reference: 8");
}

TEST(GpifXml, SuppliesVersionSixOnlyForGpxInput)
{
    struct Case {
        QByteArray xml;
        bool fromGpx;
        const char* version;
        bool gp8;
    };
    // An explicit version wins over the GPX default, as 7.6 shows. The gp8 flag compares the
    // leading number and not text: "10" would sort before "8" as a string, yet it sets the flag. A
    // version without a leading number leaves it unset.
    const Case cases[] = {
        {"<GPIF/>", true, "6", false},
        {"<GPIF/>", false, "", false},
        {"<GPIF><GPVersion>8.1.3</GPVersion></GPIF>", false, "8.1.3", true},
        {"<GPIF><GPVersion>7.6</GPVersion></GPIF>", true, "7.6", false},
        {"<GPIF><GPVersion>10</GPVersion></GPIF>", false, "10", true},
        {"<GPIF><GPVersion>x.1</GPVersion></GPIF>", false, "x.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml.toStdString());
        GpifContext context;
        parseGpif(context, c.xml, c.fromGpx);
        EXPECT_EQ(context.root.childText(u"GPVersion"), c.version);
        EXPECT_EQ(context.gp8, c.gp8);
    }
}

TEST(GpifXml, SplitsWordsAtAnyWhiteSpace)
{
    // Runs of mixed white space separate words without producing empty entries, and blank text
    // gives an empty list.
    EXPECT_EQ(splitWords(u"  12\t 7\n\n 300  "), QStringList({"12", "7", "300"}));
    EXPECT_TRUE(splitWords(u" \n ").isEmpty());
    EXPECT_TRUE(splitWords(u"").isEmpty());
}

} // namespace
