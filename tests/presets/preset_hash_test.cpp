/*
 * Checks the two preset hashers and the id validator. Both hashers turn a preset's state into one
 * canonical JSON text and hash its bytes, so the tests rebuild that text by hand or with Python
 * and hash it with libxxhash or sha256sum. Most helpers here feed that comparison: one gives the
 * plain libxxhash result, another a state with values of many kinds. The last tests go through
 * files: a preset is created, saved and loaded again, and the hash has to be the same at each
 * stage, with the hasher passed in by the caller.
 */
#include "PresetTestHelpers.h"
#include "support/JsonValues.h"
#include "support/TempFolder.h"

#include "presets/Preset.h"
#include "presets/PresetIdValidator.h"
#include "presets/PresetSha256Hasher.h"
#include "presets/PresetXxHasher.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <random>

using testsupport::array;
using testsupport::object;
using testsupport::TempFolder;

namespace
{
const Preset::Sha256Hasher sha256;
const Preset::XxHasher xxh3;

// An empty text is refused separately, because containsOnly finds no wrong character in it and
// would accept it.
bool isLowerHex (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789abcdef");
}

// The reference value straight from libxxhash. The format has no width, so a value with leading
// zeros gives fewer than 16 digits; 16 digits and the terminator fit the buffer easily.
juce::String xxh3Hex (const void* data, size_t size)
{
    char buffer[32];
    std::snprintf (buffer, sizeof (buffer), "%" PRIx64, (uint64_t) XXH3_64bits (data, size));
    return buffer;
}

juce::var mixedState()
{
    // Names chosen to sort across the classes of code points: digits,
    // capitals, '_', small letters, and a name before its own extensions.
    const juce::String text (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xf0\x9f\x98\x80 \"q\" \\ \x07/"));

    return object ({ { "plugin_id", "zstl" },
                     { "plugin_version", "1.5.6" },
                     { "mix", 100 },
                     { "gain", 0.1f },
                     { "Gain", -2.5 },
                     { "gainDB", 6.0 },
                     { "gai", 1234.5678 },
                     { "_hidden", true },
                     { "2nd", false },
                     { "big", (juce::int64) 5000000000LL },
                     { "tiny", 1.5e-7 },
                     { "huge", 3.25e12 },
                     { "name", text },
                     { "list", array ({ 1, "two", 3.5, juce::var() }) },
                     { "nested", object ({ { "z", 1 }, { "a", object ({ { "y", 2 }, { "b", 3 } }) } }) } });
}
} // namespace

TEST (PresetValidator, AcceptsExactlyTheExpectedId)
{
    const Preset::IdValidator validator ("zstl");
    EXPECT_EQ (validator.expectedId, "zstl");

    // Near misses only: other case, a space at either end, nothing at all, and a prefix of the
    // expected id. A comparison that trims or ignores case would fail here.
    for (const auto* id : { "zstl", "ZSTL", "zstl ", " zstl", "", "zst" })
    {
        const Preset preset (juce::File(), id, {}, {}, {}, {}, {}, {}, {}, false, false);
        EXPECT_EQ (validator.isValid (preset), juce::String (id) == "zstl") << '"' << id << '"';
    }
}

TEST (PresetHashers, CanonicalTextSortsOnlyTheTopLevel)
{
    const Preset::Hasher* hashers[] = { &sha256, &xxh3 };

    for (const auto* hasher : hashers)
    {
        // The first two states differ only in the order of their top-level names, the third only
        // in the order inside "b". The first pair must agree and the third must differ, so nested
        // objects keep the order in which they were built.
        const auto ab = hasher->hashState (object ({ { "a", 1 }, { "b", object ({ { "x", 1 }, { "y", 2 } }) } }));
        const auto ba = hasher->hashState (object ({ { "b", object ({ { "x", 1 }, { "y", 2 } }) }, { "a", 1 } }));
        const auto nestedSwapped = hasher->hashState (object ({ { "a", 1 }, { "b", object ({ { "y", 2 }, { "x", 1 } }) } }));

        EXPECT_EQ (ab, ba);
        EXPECT_NE (ab, nestedSwapped);

        const auto base = object ({ { "plugin_id", "zstl" }, { "plugin_version", "1.5.6" }, { "gainDB", 6 } });
        // One changed parameter or a changed plugin_version alone is enough to change the hash:
        // both are part of the hashed text.
        EXPECT_NE (hasher->hashState (base), hasher->hashState (object ({ { "plugin_id", "zstl" }, { "plugin_version", "1.5.6" }, { "gainDB", 7 } })));
        EXPECT_NE (hasher->hashState (base), hasher->hashState (object ({ { "plugin_id", "zstl" }, { "plugin_version", "1.5.7" }, { "gainDB", 6 } })));

        // A value holding no object counts as the empty object.
        const auto empty = hasher->hashState (juce::var (new juce::DynamicObject()));
        EXPECT_EQ (hasher->hashState (juce::var()), empty);
        EXPECT_EQ (hasher->hashState (42), empty);
        EXPECT_EQ (hasher->hashState (array ({ 1, 2 })), empty);
    }
}

TEST (PresetHashers, KnownValuesOfTheCanonicalText)
{
    // Hand-written canonical text: capitals sort before small letters.
    const auto state = object ({ { "b", 1 }, { "B", array ({}) }, { "a", object ({}) }, { "s", juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")) } });
    // In a raw string the backslash stays, so the text holds the six ASCII characters of the
    // escape and not the letter itself. Separators are a comma or colon followed by one space, and
    // empty containers have nothing between their brackets; a change to any of these changes every
    // stored hash.
    const juce::String canonical = R"({"B": [], "a": {}, "b": 1, "s": "\u00e9"})";

    const auto text = canonical.toStdString();
    EXPECT_EQ (xxh3.hashState (state), xxh3Hex (text.data(), text.size()));
    // Only the length is checked here. The SHA-256 of a state is compared with an outside tool
    // further down, in the test that runs sha256sum.
    EXPECT_EQ (sha256.hashState (state).length(), 64);

    // SHA-256 of the empty input, a published value.
    TempFolder folder;
    const auto emptyFile = folder.write ("empty.bin", "");
    EXPECT_EQ (sha256.hashFile (emptyFile), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // A missing file and a folder both hash like an empty file, so a caller cannot tell these
    // cases apart from the hash alone.
    EXPECT_EQ (sha256.hashFile (folder.child ("missing")), sha256.hashFile (emptyFile));
    EXPECT_EQ (sha256.hashFile (folder.get()), sha256.hashFile (emptyFile));
    EXPECT_EQ (xxh3.hashFile (folder.child ("missing")), xxh3.hashFile (emptyFile));
    EXPECT_EQ (xxh3.hashFile (emptyFile), xxh3Hex ("", 0));

    // SHA-256 of "abc", a published value; XXH3 from the library itself.
    const auto abc = folder.write ("abc.bin", "abc");
    EXPECT_EQ (sha256.hashFile (abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ (xxh3.hashFile (abc), xxh3Hex ("abc", 3));
}

TEST (PresetHashers, XxHashIsNeverPadded)
{
    // Search inputs whose XXH3 value has leading zero nibbles; the hex text
    // must drop them.
    int found = 0;

    // About one value in 256 starts with a zero byte, so three are expected within some 800 tries.
    // The upper bound only keeps the loop finite, and the check after it fails if too few were
    // found.
    for (int i = 0; i < 200000 && found < 3; ++i)
    {
        const juce::String data (i);
        const auto file = data.toStdString();
        const auto value = XXH3_64bits (file.data(), file.size());

        // A zero top byte means at least two leading zero digits, so the unpadded text has at most
        // 14 of the 16 digits. That is why the length below must be under 15.
        if ((value >> 56) != 0)
            continue;

        ++found;
        TempFolder folder;
        const auto hex = xxh3.hashFile (folder.write ("f", data));
        EXPECT_LT (hex.length(), 15);
        EXPECT_EQ (hex, xxh3Hex (file.data(), file.size()));
        EXPECT_NE (hex[0], '0');
    }

    EXPECT_EQ (found, 3);

    // SHA-256 is the opposite case: its text keeps leading zeros and is 64 digits long for every
    // state tried.
    for (int i = 0; i < 100; ++i)
    {
        const auto hex = sha256.hashState (object ({ { "v", i } }));
        EXPECT_EQ (hex.length(), 64);
        EXPECT_TRUE (isLowerHex (hex)) << hex;
        EXPECT_TRUE (isLowerHex (xxh3.hashState (object ({ { "v", i } }))));
    }
}

// The canonical text is rebuilt by Python from the saved file, keeping every
// number's text as written, and hashed with sha256sum and with libxxhash.
TEST (PresetHashers, MatchIndependentToolsOverTheSavedState)
{
    if (! presettest::pythonAvailable())
        GTEST_SKIP() << "python3 is not available";

    TempFolder folder;
    const auto state = mixedState();

    // The hasher given here is the one behind preset->hash, which is later compared with the sum
    // of the text rebuilt from the saved file.
    auto preset = Preset::create (folder.child ("Mixed.crv"), "zstl", "Ann", {}, {}, {}, {}, {}, state, sha256, false);
    ASSERT_TRUE (preset->save (state, object ({ { "7", array ({ "gain" }) } })));

    // Raw keeps each number as the characters found in the file, so Python's own number formatting
    // cannot hide a difference. It is a kind of str, so it has to be tested before str or numbers
    // would come out quoted. Only the top level goes through sorted, which orders by code point;
    // nested objects keep the order of the file.
    const char* script = R"PY(
import json, sys

class Raw(str):
    pass

def write(v):
    if isinstance(v, Raw):
        return str(v)
    if isinstance(v, bool):
        return 'true' if v else 'false'
    if v is None:
        return 'null'
    if isinstance(v, str):
        return json.dumps(v, ensure_ascii=True)
    if isinstance(v, list):
        return '[' + ', '.join(write(e) for e in v) + ']'
    if isinstance(v, dict):
        return '{' + ', '.join(json.dumps(k, ensure_ascii=True) + ': ' + write(e) for k, e in v.items()) + '}'
    raise TypeError(type(v))

raw = open(sys.argv[1], 'rb').read().decode('ascii')
doc = json.loads(raw, parse_float=Raw, parse_int=Raw)
state = doc['processor_state']
text = '{' + ', '.join(json.dumps(k, ensure_ascii=True) + ': ' + write(state[k]) for k in sorted(state)) + '}'
open(sys.argv[2], 'wb').write(text.encode('utf-8'))
)PY";

    const auto canonicalFile = folder.child ("canonical.txt");
    const auto python = presettest::run ({ "python3", "-c", script, preset->file.getFullPathName(), canonicalFile.getFullPathName() });
    ASSERT_TRUE (python.started);
    ASSERT_EQ (python.exitCode, 0u) << python.output;

    const auto sum = presettest::run ({ "sha256sum", canonicalFile.getFullPathName() });
    ASSERT_TRUE (sum.started);
    ASSERT_EQ (sum.exitCode, 0u) << sum.output;
    // sha256sum prints the digest, then a space and the file name, so the text before the first
    // space is the digest.
    const auto expectedSha = sum.output.upToFirstOccurrenceOf (" ", false, false);

    juce::MemoryBlock canonical;
    ASSERT_TRUE (canonicalFile.loadFileAsData (canonical));
    const auto expectedXx = xxh3Hex (canonical.getData(), canonical.getSize());

    // Two independent routes to the same value: the hash the saved preset carries, and the one
    // obtained by loading its file again.
    const auto reread = Preset::loadFromFile (preset->file, sha256, nullptr, false);
    EXPECT_EQ (preset->hash, expectedSha) << canonical.toString();
    EXPECT_EQ (reread->hash, expectedSha);

    // The file was saved with the SHA-256 hasher, yet loading it with the other one gives the XXH3
    // value. The hash is therefore worked out while reading and not taken from the file.
    const auto rereadXx = Preset::loadFromFile (preset->file, xxh3, nullptr, false);
    EXPECT_EQ (xxh3.hashState (state), expectedXx);
    EXPECT_EQ (rereadXx->hash, expectedXx);

    // The canonical text starts in code point order: digits, capitals, '_',
    // then small letters, a name before its extensions.
    EXPECT_TRUE (canonical.toString().startsWith (R"({"2nd": false, "Gain": -2.5, "_hidden": true, "big": 5000000000, "gai": 1234.5678, "gain": )"))
        << canonical.toString();
}

// A preset's hash must not change between saving it and scanning it back:
// favourites and the cache are keyed by it.
TEST (PresetHashers, SaveThenReadKeepsTheHash)
{
    TempFolder folder;
    // A fixed seed repeats the same states in each run, so a failing round can be reproduced.
    std::mt19937_64 random (20261216);

    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::uniform_int_distribution<int> exponent (-12, 12);
    // Half the 64-bit range at each end, that is from -2^62 to 2^62 - 1. Shifted right by 33
    // below, this becomes -2^29 to 2^29 - 1, which fits an int.
    std::uniform_int_distribution<juce::int64> integer (std::numeric_limits<juce::int64>::min() / 2, std::numeric_limits<juce::int64>::max() / 2);

    for (int round = 0; round < 40; ++round)
    {
        auto state = object ({ { "plugin_id", "zstl" }, { "plugin_version", "1.5.6" } });

        for (int i = 0; i < 50; ++i)
        {
            const auto name = "p" + juce::String (i);
            // Scales from 1e-12 to 1e12 bring out both plain and exponent notation, where a
            // written number is most likely to read back as a different text.
            const auto magnitude = std::pow (10.0, exponent (random));
            const auto sign = unit (random) < 0.5 ? -1.0 : 1.0;

            // Rotates through float, double, int, 64-bit integer, boolean and text, so 50 entries
            // hold at least eight of each kind.
            switch (i % 6)
            {
                case 0: state.getDynamicObject()->setProperty (name, (float) (sign * unit (random) * magnitude)); break;
                case 1: state.getDynamicObject()->setProperty (name, sign * unit (random) * magnitude); break;
                case 2: state.getDynamicObject()->setProperty (name, (int) (integer (random) >> 33)); break;
                case 3: state.getDynamicObject()->setProperty (name, integer (random)); break;
                case 4: state.getDynamicObject()->setProperty (name, unit (random) < 0.5); break;
                default: state.getDynamicObject()->setProperty (name, "text " + juce::String (unit (random), 6)); break;
            }
        }

        // Parameter values as a processor keeps them: normalised floats.
        state.getDynamicObject()->setProperty ("gainDB", 6.0f);
        state.getDynamicObject()->setProperty ("mix", 0.7f);

        const Preset::Hasher* hashers[] = { &sha256, &xxh3 };

        for (const auto* hasher : hashers)
        {
            auto preset = Preset::create (folder.child ("Round.crv"), "zstl", {}, {}, {}, {}, {}, {}, state, *hasher, false);
            ASSERT_TRUE (preset->save (state, {}));

            const auto reread = Preset::loadFromFile (preset->file, *hasher, nullptr, false);
            ASSERT_EQ (reread->hash, preset->hash) << juce::JSON::toString (state, true);

            // And once more: a preset saved from a read-back state keeps it too.
            const auto json = juce::JSON::parse (preset->file);
            // The parsed state may hold its numbers in other types than the original, for example
            // a double where a float was set. Their written form must still be the same, or each
            // load and save would give the preset a new hash.
            auto again = Preset::create (folder.child ("Again.crv"), "zstl", {}, {}, {}, {}, {}, {}, json["processor_state"], *hasher, false);
            ASSERT_TRUE (again->save (json["processor_state"], {}));
            EXPECT_EQ (again->hash, preset->hash);
            EXPECT_EQ (Preset::loadFromFile (again->file, *hasher, nullptr, false)->hash, preset->hash);
        }
    }
}
