/*
 * Checks which texts PropertiesXml::read takes as a property set and which entries it gives back.
 * One test writes sets with JUCE and reads them again, one settles which entries are kept or
 * dropped inside an accepted text, and one runs a table of malformed or oversized texts that must
 * be refused. Two small helpers carry them: one for texts that should be read, handing back the
 * entries, and one that gives just the verdict.
 */
#include "platform/PropertiesXml.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

namespace
{
// A refused text is recorded as a failure, but EXPECT_TRUE does not return, so the caller goes on
// with whatever the array holds. The message is cut to 200 characters because some texts are very
// long.
juce::StringPairArray readOrFail (const juce::String& text, const char* root = "properties")
{
    juce::StringPairArray entries;
    EXPECT_TRUE (PropertiesXml::read (text, root, entries)) << text.substring (0, 200);
    return entries;
}

// Records no failure of its own, so callers can expect a refusal.
bool accepts (const juce::String& text, const char* root = "properties")
{
    juce::StringPairArray entries;
    return PropertiesXml::read (text, root, entries);
}
} // namespace

// What JUCE's own writers make of a property set, in both layouts it uses,
// reads back entry for entry and in order.
TEST (PropertiesXml, ReadsWhatJucesWritersWrite)
{
    // With false the keys are case-sensitive; otherwise "Plain" would overwrite "plain" and one
    // entry would be lost.
    juce::PropertySet set (false);
    set.setValue ("preset_filters", R"({"prefix": "Factory/", "tags": ["a&b", "<c>"], "phrase": "it's \"x\""})");
    set.setValue ("plain", "value");
    set.setValue ("empty", "");
    set.setValue ("Plain", "keys keep their case");
    // The space after \x01 ends the hex escape: f is a hex digit, so without it the escape would
    // swallow the first letter of "four".
    set.setValue ("lines", "one\r\ntwo\tthree\x01 four");
    set.setValue ("unicode", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xf0\x9f\x98\x80 \xe2\x82\xac")));
    // Ten characters 6000 times make a value of 60,000, which must come back whole rather than be
    // dropped as too long.
    set.setValue ("long", juce::String::repeatedString ("0123456789", 6000));
    set.setValue ("a name with spaces & marks <>", "'single' \"double\"");

    const auto xml = set.createXml ("properties");
    // The same set in three layouts: JUCE's default, everything on one line, and no header with
    // lines wrapped at 10, so whitespace between attributes varies while the entries must not.
    const juce::String texts[] = { xml->toString(), xml->toString (juce::XmlElement::TextFormat().singleLine()),
                                   xml->toString ([] { auto f = juce::XmlElement::TextFormat().withoutHeader(); f.lineWrapLength = 10; return f; }()) };

    for (const auto& text : texts)
    {
        const auto entries = readOrFail (text);
        // String arrays compare element by element, so a changed order fails here too.
        EXPECT_EQ (entries.getAllKeys(), set.getAllProperties().getAllKeys());
        EXPECT_EQ (entries.getAllValues(), set.getAllProperties().getAllValues());
        // A default-constructed StringPairArray ignores the case of its keys, so read itself has
        // to switch the array to case-sensitive.
        EXPECT_FALSE (entries.getIgnoresCase());
    }

    // A settings file as juce::PropertiesFile saves it.
    const auto file = juce::File::createTempFile (".properties");
    {
        juce::PropertiesFile::Options options;
        // A negative delay turns off saving on a timer; the explicit save() below writes the file,
        // and its result is asserted.
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile settings (file, options);
        settings.setValue ("hasSeenZestrelTutorial", true);
        settings.setValue ("last_saved_preset_author", "A & B \"Sounds\"");
        ASSERT_TRUE (settings.save());
    }

    // PropertiesFile names its root element in capitals, and the root name is matched with its
    // case, so it is passed in place of the default.
    const auto entries = readOrFail (file.loadFileAsString(), "PROPERTIES");
    file.deleteFile();
    EXPECT_EQ (entries["hasSeenZestrelTutorial"], "1");
    EXPECT_EQ (entries["last_saved_preset_author"], "A & B \"Sounds\"");
    EXPECT_FALSE (accepts (file.loadFileAsString(), "properties"));
}

TEST (PropertiesXml, KeepsToWhatJucesRestoreKeeps)
{
    EXPECT_EQ (readOrFail ("<properties/>").size(), 0);
    // A byte order mark, whitespace around the root and attributes on the root are tolerated and
    // add no entries.
    EXPECT_EQ (readOrFail (juce::String (juce::CharPointer_UTF8 ("\xef\xbb\xbf <properties a='1'>\r\n </properties> \n"))).size(), 0);

    // An entry with a missing or empty name, without a val, or one byte over the limit is dropped
    // without refusing the whole text. The element name may be lower case, and unknown attributes
    // are ignored.
    const auto entries = readOrFail (R"(<?xml version="1.0" encoding="UTF-8"?>
<properties>
  <VALUE name="a" val="1"/>
  <VALUE val="no name"/>
  <VALUE name="" val="empty name"/>
  <VALUE name="no value"/>
  <value name='b' val='&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#x1F600;' other="x"></value>
  <VALUE name="a" val="2" />
  <VALUE name="big" val=")" + juce::String::repeatedString ("x", PropertiesXml::maxValueBytes + 1) + R"("/>
  <VALUE name="limit" val=")" + juce::String::repeatedString ("y", PropertiesXml::maxValueBytes) + R"("/>
</properties>)");

    // The second "a" replaces the value in the first one's slot, so "a" stays ahead of "b" with
    // the value 2.
    EXPECT_EQ (entries.getAllKeys(), juce::StringArray ({ "a", "b", "limit" }));
    EXPECT_EQ (entries["a"], "2");
    // Decimal 65 is A, hex 42 is B, and hex 1F600 becomes one character of four UTF-8 bytes.
    EXPECT_EQ (entries["b"], juce::String (juce::CharPointer_UTF8 ("<>&\"'AB\xf0\x9f\x98\x80")));
    // The filler is ASCII, one byte per character, so the length in characters equals the limit in
    // bytes.
    EXPECT_EQ (entries["limit"].length(), PropertiesXml::maxValueBytes);
}

// Texts that froze or crashed the host through JUCE's XML reader, and every
// other shape that is not a property set: refused, at once.
TEST (PropertiesXml, RefusesEverythingElse)
{
    // One element more than the limit, all with the same name: counting distinct keys would find
    // just one, so the elements themselves must be counted.
    const juce::String many = juce::String::repeatedString ("<VALUE name=\"k\" val=\"v\"/>", PropertiesXml::maxEntries + 1);

    // Many rows differ from an accepted text in a single detail, such as a missing space between
    // attributes or an unclosed quote. Among the character references, D800 is a surrogate and
    // 110000 lies just past the last code point, 10FFFF.
    const juce::String cases[] = {
        // Endless loops and unbounded recursion in JUCE 7.0.5's reader.
        "<properties>><?pi?>&#0;<!-- x -->text<!DOCTYPE x>&#x110000;</properties>",
        "<properties><x \"" + juce::String::repeatedString ("<a>", 100000),
        "<!DOCTYPE r [<!ENTITY a \"&a;\">]><r>&a;</r>",
        "<a><?x?>b</a>",
        "<properties>" + juce::String::repeatedString ("<VALUE>", 200000) + "</properties>",
        // Not the one shape.
        "",
        "   ",
        "text",
        "<properties>",
        "<properties></property>",
        "<properties></properties><properties/>",
        "<properties/>trailing",
        "<Properties/>",
        "<other/>",
        "<properties>text</properties>",
        "<properties><!-- comment --></properties>",
        "<properties><![CDATA[x]]></properties>",
        "<properties><?pi x?></properties>",
        "<!DOCTYPE properties><properties/>",
        "<properties/><?xml version=\"1.0\"?>",
        "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><properties/>",
        "<?xml <properties/> ?><properties/>",
        "<properties><OTHER name=\"a\" val=\"1\"/></properties>",
        "<properties><VALUE name=\"a\" val=\"1\"><VALUE/></VALUE></properties>",
        "<properties><VALUE name=\"a\" val=\"1\">text</VALUE></properties>",
        "<properties><VALUE name=\"a\" val=\"1\"></VALUEX></properties>",
        "<properties><VALUE name=\"a\" name=\"b\" val=\"1\"/></properties>",
        "<properties><VALUE name=\"a\"val=\"1\"/></properties>",
        "<properties><VALUE name=a val=\"1\"/></properties>",
        "<properties><VALUE name=\"a\" val=\"1/></properties>",
        "<properties><VALUE name=\"a\" val=\"<\"/></properties>",
        "<properties><VALUE name=\"a\" val=\"&\"/></properties>",
        "<properties><VALUE name=\"a\" val=\"&nbsp;\"/></properties>",
        "<properties><VALUE name=\"a\" val=\"&lt\"/></properties>",
        "<properties><VALUE name=\"a\" val=\"&#0;\"/></properties>",
        "<properties><VALUE name=\"a\" val=\"&#;\"/></properties>",
        "<properties><VALUE name=\"a\" val=\"&#x;\"/></properties>",
        "<properties><VALUE name=\"a\" val=\"&#xD800;\"/></properties>",
        "<properties><VALUE name=\"a\" val=\"&#x110000;\"/></properties>",
        "<properties><VALUE name=\"a\" val=\"&#99999999999999999999999;\"/></properties>",
        "<properties " + juce::String::repeatedString ("a=\"1\" ", 3) + "b/>",
        "<properties>" + many + "</properties>",
    };

    for (const auto& text : cases)
        EXPECT_FALSE (accepts (text)) << text.substring (0, 120);
}
