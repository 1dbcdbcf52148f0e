#include "presets/PresetCache.h"

#include "platform/BoundedJson.h"
#include "platform/JsonWriter.h"
#include "platform/ObjectProperties.h"
#include "presets/PresetKeys.h"
#include "presets/PresetTree.h"

#include <cstring>
#include <string>

namespace
{
constexpr const char* rootHashKey = "root_hash";
constexpr const char* presetsKey = "presets";

// A cache of ours has two members, records of ten short members each, and a
// few hundred thousand records would be a library far beyond any real one.
// A cache that breaks a bound is no cache of ours: unusable, and the store
// answers that with a full scan.
constexpr int maxTopLevelKeys = 64;
constexpr size_t maxRecords = 250000;
constexpr size_t maxRecordBytes = 65536;
constexpr int maxKeysPerRecord = 64;

// One record of the cache as read, before it becomes a preset.
struct CacheRecord
{
    juce::String path, pluginId, author, authorUrl, category, subcategory, description, hash;
    juce::StringArray tags;
    bool isLegacy = false;
};

// A missing member, or a record that is no object, gives empty values.
CacheRecord cacheRecordFromValue (const juce::var& value)
{
    auto text = [&value] (const char* key) { return getObjectProperty (value, key, {}).toString(); };

    CacheRecord record;
    record.path = text (PresetKeys::path);
    record.pluginId = text (PresetKeys::pluginId);
    record.author = text (PresetKeys::author);
    record.authorUrl = text (PresetKeys::authorUrl);
    record.category = text (PresetKeys::category);
    record.subcategory = text (PresetKeys::subcategory);
    record.description = text (PresetKeys::description);
    record.hash = text (PresetKeys::hash);
    record.isLegacy = (bool) getObjectProperty (value, PresetKeys::legacy, false);

    if (auto* tagArray = getObjectProperty (value, PresetKeys::tags, {}).getArray())
        for (const auto& tag : *tagArray)
            record.tags.add (tag.toString());

    return record;
}

//==============================================================================
// Start-up reads the cache before the host sees the plug-in, and JUCE's JSON
// parser, which builds a tree of values with pooled member names, spends
// most of that time on a large library (and minutes on a crafted one: its
// objects are built in time quadratic in their member count). This reader
// takes the file in one linear pass, and a record in the shape writeCache
// gives it (strings, a string array, a boolean) straight into a record. A
// record in any other shape goes to the general parser once it is known to
// be small JSON, so what a record means never depends on which reader read
// it.
class QuickJsonReader
{
public:
    QuickJsonReader (const char* begin, const char* end) : p (begin), last (end) {}

    bool atEnd()
    {
        skipSpace();
        return p == last;
    }

    bool consume (char c)
    {
        skipSpace();

        if (p == last || *p != c)
            return false;

        ++p;
        return true;
    }

    bool peek (char c)
    {
        skipSpace();
        return p != last && *p == c;
    }

    // A JSON string, decoded to UTF-8.
    bool readString (std::string& out)
    {
        out.clear();

        if (! consume ('"'))
            return false;

        bool rawNonAscii = false;

        while (p != last)
        {
            // Plain characters go over in one piece.
            const auto* run = p;

            while (p != last && *p != '"' && *p != '\\' && (unsigned char) *p >= 0x20)
            {
                if ((unsigned char) *p >= 0x80)
                    rawNonAscii = true;

                ++p;
            }

            out.append (run, (size_t) (p - run));

            if (p == last)
                break;

            const auto c = (unsigned char) *p++;

            if (c == '"')
                return ! rawNonAscii || juce::CharPointer_UTF8::isValidString (out.data(), (int) out.size());

            if (c < 0x20)
                return false;

            if (c >= 0x80)
                rawNonAscii = true;

            if (c != '\\')
            {
                out.push_back ((char) c);
                continue;
            }

            if (p == last)
                return false;

            switch (*p++)
            {
                case '"':  out.push_back ('"'); break;
                case '\\': out.push_back ('\\'); break;
                case '/':  out.push_back ('/'); break;
                case 'b':  out.push_back ('\b'); break;
                case 'f':  out.push_back ('\f'); break;
                case 'n':  out.push_back ('\n'); break;
                case 'r':  out.push_back ('\r'); break;
                case 't':  out.push_back ('\t'); break;
                case 'u':
                    if (! readEscapedCharacter (out))
                        return false;
                    break;
                default:
                    return false;
            }
        }

        return false;
    }

    bool readBool (bool& out)
    {
        skipSpace();

        if (matchWord ("true"))
            out = true;
        else if (matchWord ("false"))
            out = false;
        else
            return false;

        return true;
    }

    // Steps over one value of any kind without keeping it.
    bool skipValue()
    {
        std::string ignored;
        int depth = 0;

        do
        {
            skipSpace();

            if (p == last)
                return false;

            if (*p == '{' || *p == '[')
            {
                if (++depth > BoundedJson::maxDepth)
                    return false;

                const auto closer = *p == '{' ? '}' : ']';
                ++p;

                if (consume (closer))
                {
                    --depth;
                }
                else
                {
                    closers.push_back (closer);

                    if (closer == '}' && ! readKey (ignored))
                        return false;

                    continue;
                }
            }
            else if (*p == '"')
            {
                if (! readString (ignored))
                    return false;
            }
            else if (! skipScalar())
            {
                return false;
            }

            // After a value: inside an object or array, either another
            // member or element follows, or the container closes.
            while (depth > 0)
            {
                if (consume (','))
                {
                    if (closers.back() == '}' && ! readKey (ignored))
                        return false;

                    break;
                }

                if (! consume (closers.back()))
                    return false;

                closers.pop_back();
                --depth;
            }
        } while (depth > 0);

        return true;
    }

    // After '{' of an object whose first member is a key: reads the key and
    // its colon.
    bool readKey (std::string& key)
    {
        ++keysRead;
        return readString (key) && consume (':');
    }

    // The member names read so far, at every level.
    int getKeysRead() const noexcept { return keysRead; }

    // A UTF-8 byte order mark, which a standard reader skips.
    void skipByteOrderMark()
    {
        if (last - p >= 3 && std::memcmp (p, "\xef\xbb\xbf", 3) == 0)
            p += 3;
    }

private:
    void skipSpace()
    {
        while (p != last && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    bool matchWord (const char* word)
    {
        const auto length = std::strlen (word);

        if ((size_t) (last - p) < length || std::memcmp (p, word, length) != 0)
            return false;

        p += length;
        return true;
    }

    bool skipScalar()
    {
        if (matchWord ("true") || matchWord ("false") || matchWord ("null"))
            return true;

        // -?digits(.digits)?([eE][+-]?digits)?
        auto digits = [this]
        {
            const auto* start = p;

            while (p != last && *p >= '0' && *p <= '9')
                ++p;

            return p != start;
        };

        if (p != last && *p == '-')
            ++p;

        if (! digits())
            return false;

        if (p != last && *p == '.')
        {
            ++p;

            if (! digits())
                return false;
        }

        if (p != last && (*p == 'e' || *p == 'E'))
        {
            ++p;

            if (p != last && (*p == '+' || *p == '-'))
                ++p;

            if (! digits())
                return false;
        }

        return true;
    }

    bool readHex4 (juce::uint32& value)
    {
        if (last - p < 4)
            return false;

        value = 0;

        for (int i = 0; i < 4; ++i)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p++);

            if (digit < 0)
                return false;

            value = (value << 4) | (juce::uint32) digit;
        }

        return true;
    }

    // After "\u". A surrogate pair becomes its one character; half of one
    // becomes U+FFFD, as the general reader has it.
    bool readEscapedCharacter (std::string& out)
    {
        juce::uint32 c = 0;

        if (! readHex4 (c) || c == 0)
            return false;

        if (c >= 0xd800 && c <= 0xdbff)
        {
            juce::uint32 low = 0;

            if (last - p >= 6 && p[0] == '\\' && p[1] == 'u')
            {
                const auto* mark = p;
                p += 2;

                if (readHex4 (low) && low >= 0xdc00 && low <= 0xdfff)
                    c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                else
                {
                    p = mark;
                    c = 0xfffd;
                }
            }
            else
            {
                c = 0xfffd;
            }
        }
        else if (c >= 0xdc00 && c <= 0xdfff)
        {
            c = 0xfffd;
        }

        char encoded[4];
        const auto size = juce::CharPointer_UTF8 (encoded).getBytesRequiredFor ((juce::juce_wchar) c);
        juce::CharPointer_UTF8 writer (encoded);
        writer.write ((juce::juce_wchar) c);
        out.append (encoded, size);
        return true;
    }

    const char* p;
    const char* const last;
    std::vector<char> closers;
    int keysRead = 0;
};

juce::String utf8Text (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

bool readCacheRecordQuickly (const std::string& text, CacheRecord& record)
{
    QuickJsonReader reader (text.data(), text.data() + text.size());

    if (! reader.consume ('{'))
        return false;

    std::string key, value;

    if (! reader.consume ('}'))
    {
        do
        {
            if (! reader.readKey (key))
                return false;

            juce::String* field = nullptr;

            if (key == PresetKeys::path)                field = &record.path;
            else if (key == PresetKeys::pluginId)       field = &record.pluginId;
            else if (key == PresetKeys::author)         field = &record.author;
            else if (key == PresetKeys::authorUrl)      field = &record.authorUrl;
            else if (key == PresetKeys::category)       field = &record.category;
            else if (key == PresetKeys::subcategory)    field = &record.subcategory;
            else if (key == PresetKeys::description)    field = &record.description;
            else if (key == PresetKeys::hash)           field = &record.hash;

            if (field != nullptr)
            {
                if (! reader.readString (value))
                    return false;

                *field = utf8Text (value);
            }
            else if (key == PresetKeys::tags)
            {
                record.tags.clear();

                if (! reader.consume ('['))
                    return false;

                if (! reader.consume (']'))
                {
                    do
                    {
                        if (! reader.readString (value))
                            return false;

                        record.tags.add (utf8Text (value));
                    } while (reader.consume (','));

                    if (! reader.consume (']'))
                        return false;
                }
            }
            else if (key == PresetKeys::legacy)
            {
                if (! reader.readBool (record.isLegacy))
                    return false;
            }
            else if (! reader.skipValue())
            {
                return false;
            }
        } while (reader.getKeysRead() <= maxKeysPerRecord && reader.consume (','));

        if (reader.getKeysRead() > maxKeysPerRecord || ! reader.consume ('}'))
            return false;
    }

    return reader.atEnd();
}

struct CacheContents
{
    juce::String rootHash;
    std::vector<std::string> records; // each the JSON text of one record, UTF-8
};

// One pass over the whole file, never building more than the record texts;
// false for anything that is not a cache of ours within the bounds above.
bool readCacheTexts (const juce::MemoryBlock& data, CacheContents& contents)
{
    const auto* begin = static_cast<const char*> (data.getData());
    QuickJsonReader reader (begin, begin + data.getSize());
    reader.skipByteOrderMark();

    bool presetsIsArray = false;
    std::string key, value;

    if (! reader.consume ('{'))
        return false;

    if (! reader.consume ('}'))
    {
        do
        {
            if (! reader.readKey (key))
                return false;

            if (key == rootHashKey)
            {
                if (! reader.readString (value))
                    return false;

                contents.rootHash = utf8Text (value);
            }
            else if (key == presetsKey && reader.peek ('['))
            {
                reader.consume ('[');
                contents.records.clear();
                presetsIsArray = true;

                if (! reader.consume (']'))
                {
                    do
                    {
                        if (contents.records.size() >= maxRecords)
                            return false;

                        contents.records.emplace_back();

                        // An element that is no text is a damaged record,
                        // dropped later like any other.
                        if (! reader.peek ('"'))
                        {
                            if (! reader.skipValue())
                                return false;
                        }
                        else if (! reader.readString (contents.records.back()) || contents.records.back().size() > maxRecordBytes)
                        {
                            return false;
                        }
                    } while (reader.consume (','));

                    if (! reader.consume (']'))
                        return false;
                }
            }
            else
            {
                if (key == presetsKey)
                    presetsIsArray = false;

                if (! reader.skipValue())
                    return false;
            }
        } while (reader.getKeysRead() <= maxTopLevelKeys && reader.consume (','));

        if (reader.getKeysRead() > maxTopLevelKeys || ! reader.consume ('}'))
            return false;
    }

    return presetsIsArray && reader.atEnd();
}

// A record the quick reader does not take (a number where text belongs, say)
// is read by the general reader, but only once it is known to be JSON with
// few members, so that reading it stays cheap. A record that is no JSON is
// damaged: it reads as no record at all. False for a record with more
// members than any record of ours, which makes the cache unusable.
bool readCacheRecord (const std::string& text, CacheRecord& record)
{
    record = {};

    if (readCacheRecordQuickly (text, record))
        return true;

    record = {};
    QuickJsonReader shape (text.data(), text.data() + text.size());
    const bool isJson = shape.skipValue() && shape.atEnd();

    if (shape.getKeysRead() > maxKeysPerRecord)
        return false;

    if (isJson)
        record = cacheRecordFromValue (BoundedJson::parse (utf8Text (text)));

    return true;
}

// Is the text a path below the root, made only of plain names? An empty
// path would list the root folder itself, and ".." or an absolute path
// would reach any file on the disk: the path is the one thing taken on
// trust from the cache, and the preset is later read from it.
bool isPlainRelativePath (const juce::String& path)
{
    const auto* start = path.toRawUTF8();

    for (const auto* p = start;; ++p)
    {
        if (*p != '/' && *p != 0)
            continue;

        const auto length = p - start;

        if (length == 0 || (length == 1 && start[0] == '.') || (length == 2 && start[0] == '.' && start[1] == '.'))
            return false;

        if (*p == 0)
            return true;

        start = p + 1;
    }
}

// The preset a record describes, or null when its path does not name a file
// inside the root.
std::shared_ptr<Preset> presetFromCacheRecord (const CacheRecord& record, const juce::File& root)
{
    // Plain names only, so the file cannot lie anywhere but below the root.
    if (! isPlainRelativePath (record.path))
        return {};

    const auto file = root.getChildFile (record.path);

    // A link without a scheme is taken as http, as the preset reader does.
    // No link at all (a legacy preset has none) stays none, so a record
    // reads back as the preset it was written from.
    auto authorUrl = record.authorUrl.trim();

    if (authorUrl.isNotEmpty() && ! authorUrl.startsWith ("http"))
        authorUrl = "http://" + authorUrl;

    return std::make_shared<Preset> (file, record.pluginId, record.author, juce::URL (authorUrl), record.category,
                                     record.subcategory, record.tags, record.description, record.hash, record.isLegacy, false);
}

// One record's one-line JSON text, written straight out: a var tree per
// record and a second pass over it cost more than the rest of a save.
void appendRecord (std::string& out, const Preset& preset, const juce::File& root)
{
    bool first = true;

    auto key = [&out, &first] (const char* name)
    {
        out += first ? "{" : ", ";
        first = false;
        JsonWriter::appendString (out, juce::CharPointer_UTF8 (name));
        out += ": ";
    };

    auto text = [&out, &key] (const char* name, const juce::String& value)
    {
        key (name);
        JsonWriter::appendString (out, value.getCharPointer());
    };

    text (PresetKeys::path, PresetTree::relativePath (preset.file, root));
    text (PresetKeys::pluginId, preset.pluginId);
    text (PresetKeys::author, preset.author);
    text (PresetKeys::authorUrl, preset.authorUrl.toString (false));
    text (PresetKeys::category, preset.category);
    text (PresetKeys::subcategory, preset.subcategory);

    key (PresetKeys::tags);
    out += '[';

    for (int i = 0; i < preset.tags.size(); ++i)
    {
        if (i > 0)
            out += ", ";

        JsonWriter::appendString (out, preset.tags[i].getCharPointer());
    }

    out += ']';

    text (PresetKeys::description, preset.description);
    text (PresetKeys::hash, preset.hash);
    key (PresetKeys::legacy);
    out += preset.isLegacy ? "true}" : "false}";
}

} // namespace

namespace PresetCache
{
bool read (const juce::File& cacheFile, const juce::File& presetRoot, Contents& contents)
{
    juce::MemoryBlock data;

    if (! BoundedJson::readFile (cacheFile, maxBytes, data))
        return false;

    CacheContents texts;

    if (! readCacheTexts (data, texts))
        return false;

    contents.rootHash = texts.rootHash;
    contents.presets.clear();
    contents.presets.reserve (texts.records.size());

    for (const auto& text : texts.records)
    {
        CacheRecord record;

        if (! readCacheRecord (text, record))
        {
            contents.presets.clear();
            return false;
        }

        if (auto preset = presetFromCacheRecord (record, presetRoot))
            contents.presets.push_back (std::move (preset));
    }

    return true;
}

std::string toText (const juce::String& rootHash, const std::vector<std::shared_ptr<Preset>>& presets, const juce::File& presetRoot)
{
    std::string out, record;
    out.reserve (presets.size() * 400 + 64);

    out += '{';
    JsonWriter::appendString (out, juce::CharPointer_UTF8 (rootHashKey));
    out += ": ";
    JsonWriter::appendString (out, rootHash.getCharPointer());
    out += ", ";
    JsonWriter::appendString (out, juce::CharPointer_UTF8 (presetsKey));
    out += ": [";

    for (size_t i = 0; i < presets.size(); ++i)
    {
        if (i > 0)
            out += ", ";

        record.clear();
        appendRecord (record, *presets[i], presetRoot);
        JsonWriter::appendString (out, juce::CharPointer_UTF8 (record.c_str()));
    }

    out += "]}";
    return out;
}
} // namespace PresetCache
