/*
 * Keeps a table of settings in code, built on the first call and lent out by const reference. The
 * generator walks it row by row with a single processor: it resets the non-global parameters,
 * looks up each id of the row, sets its value and saves the resulting state under the row's
 * category and name. As long as rows set no global parameter, each stands alone and can be moved
 * or removed without changing another. The compiler checks only the shape of a row, so an unknown
 * parameter id first shows when the generator runs.
 */
#pragma once

// The factory bank: every preset the product ships, as the settings that
// make it. The generator turns each row into a preset file through the
// processor's own state writer, so no preset file is ever edited by hand;
// change a row here and rebuild.
//
// Parameters a row leaves out keep their defaults. Values are in the
// parameters' own units (dB, ms, %, Hz).

#include <initializer_list>
#include <utility>
#include <vector>

namespace factory
{
// An aggregate that the rows fill by position, so the order of the fields is part of the table's
// format. Name, category and description share the type const char*, and two of them swapped would
// still compile. The struct owns none of its texts: the pointers must refer to storage that lasts
// as long as the table, as string literals do.
struct FactoryPreset
{
    // Becomes the file name: "Drum Smash" in "Drums" is saved as "Drums/Drum Smash.crv". Names
    // must differ within a category, or two rows aim at the same file, and a slash would be taken
    // as a folder. Keep to ASCII, which juce::String expects of a const char*.
    const char* name;
    // Used twice by the generator, as the folder below the bank and as the category stored with
    // the preset. A new spelling makes a new folder, so rows that belong together need exactly the
    // same text.
    const char* category;
    // Copied to the preset in this order; the generator neither sorts them nor drops duplicates.
    std::vector<const char*> tags;
    // Nothing ties this text to the numbers, so a changed value calls for another look at it:
    // "Parallel Punch" promises half strength because its "mix" is 50.
    const char* description;
    // Parameter id and value, applied from left to right; if an id came twice, the later value
    // would stand. An id the processor does not know fails the row and ends the run with status 1.
    // Keep global parameters out: the reset between rows skips them, so a value set by one row
    // would still hold in the next.
    std::vector<std::pair<const char*, float>> values;
};

// Being inline, the function shares one table among all the source files that include it.
inline const std::vector<FactoryPreset>& factoryPresets()
{
    // Filled once, on the first call, which C++ makes safe even when threads race to it. The order
    // here is the order of writing, and the group comments have no effect: "New York Drums" lands
    // in the "Parallel" folder because of its category, though it is tagged "drums".
    static const std::vector<FactoryPreset> presets {
        // Mix bus
        { "Gentle Glue", "Mix Bus", { "glue", "gentle", "mix" },
          "Light, slow compression that holds a mix together without changing its balance.",
          { { "gainDB", 4.5f }, { "modemorph", 0.0f }, { "rmsattack", 30.0f }, { "rmsrelease", 60.0f }, { "link", 100.0f }, { "shape", 40.0f } } },
        { "Mix Bus Glue", "Mix Bus", { "glue", "mix", "punch" },
          "Classic bus glue: moderate reduction, medium attack that lets transients through.",
          { { "gainDB", 12.0f }, { "modemorph", 0.2f }, { "rmsattack", 20.0f }, { "rmsrelease", 40.0f }, { "link", 100.0f } } },
        { "Punchy Mix", "Mix Bus", { "punch", "mix", "transient" },
          "Slower attack and quick release for a mix that hits harder.",
          { { "gainDB", 9.0f }, { "modemorph", 0.1f }, { "rmsattack", 45.0f }, { "rmsrelease", 15.0f }, { "link", 80.0f } } },
        { "Transparent Level", "Mix Bus", { "transparent", "gentle", "mix" },
          "Barely-there levelling for mixes that only need a little control.",
          { { "gainDB", 1.0f }, { "modemorph", 0.0f }, { "rmsattack", 40.0f }, { "rmsrelease", 90.0f }, { "link", 100.0f }, { "shape", 20.0f } } },

        // Drums
        { "Drum Bus Punch", "Drums", { "drums", "punch", "transient" },
          "Brings the attack of a drum bus forward with firm, fast-recovering compression.",
          { { "gainDB", 11.0f }, { "modemorph", 0.3f }, { "rmsattack", 35.0f }, { "rmsrelease", 10.0f }, { "scfilter", 80.0f } } },
        { "Drum Smash", "Drums", { "drums", "smash", "aggressive" },
          "Heavy, fast compression that flattens the kit and pulls the room up; the hard limit catches what gets through.",
          { { "gainDB", 24.0f }, { "modemorph", 0.8f }, { "rmsattack", 2.0f }, { "rmsrelease", 20.0f }, { "squash", 8.0f }, { "clip", 1.0f } } },
        { "Room Crush", "Drums", { "drums", "room", "smash" },
          "Crushes room microphones into a dense, breathing ambience, with the hard limit on.",
          { { "gainDB", 30.0f }, { "modemorph", 1.0f }, { "rmsattack", 0.5f }, { "rmsrelease", 50.0f }, { "squash", 10.0f }, { "clip", 1.0f } } },
        { "Tight Kit", "Drums", { "drums", "gate", "tight" },
          "Moderate compression with a gate that shortens the tails between hits.",
          { { "gainDB", 8.0f }, { "modemorph", 0.3f }, { "rmsattack", 15.0f }, { "rmsrelease", 20.0f }, { "gate", -45.0f } } },

        // Bass
        { "Bass Control", "Bass", { "bass", "control", "even" },
          "Evens out a bass line so every note sits at the same level.",
          { { "gainDB", 10.0f }, { "modemorph", 0.5f }, { "rmsattack", 10.0f }, { "rmsrelease", 50.0f }, { "scfilter", 30.0f } } },
        { "Bass Growl", "Bass", { "bass", "drive", "warm" },
          "Compression with drive that adds harmonics, so the bass reads on small speakers.",
          { { "gainDB", 12.0f }, { "modemorph", 1.5f }, { "rmsattack", 10.0f }, { "rmsrelease", 30.0f }, { "outlvllow", 2.0f } } },
        { "Tight Low End", "Bass", { "bass", "tight", "limit" },
          "Fast limiting that keeps the low end from jumping out.",
          { { "gainDB", 9.0f }, { "modemorph", 1.0f }, { "rmsattack", 1.0f }, { "rmsrelease", 25.0f }, { "scfilter", 20.0f } } },

        // Vocals
        { "Vocal Leveler", "Vocals", { "vocals", "level", "smooth" },
          "Smooth, steady compression that keeps a vocal at one level.",
          { { "gainDB", 9.0f }, { "modemorph", 0.2f }, { "rmsattack", 8.0f }, { "rmsrelease", 70.0f }, { "link", 100.0f } } },
        { "Vocal Upfront", "Vocals", { "vocals", "presence", "upfront" },
          "Firm compression with a lift in the highs that puts the voice in front.",
          { { "gainDB", 12.0f }, { "modemorph", 0.4f }, { "rmsattack", 5.0f }, { "rmsrelease", 35.0f }, { "outlvlhigh", 3.0f }, { "link", 100.0f } } },
        { "Gentle Vocal", "Vocals", { "vocals", "gentle", "natural" },
          "A light touch for exposed vocals: a little reduction, nothing audible.",
          { { "gainDB", 2.0f }, { "modemorph", 0.1f }, { "rmsattack", 20.0f }, { "rmsrelease", 80.0f }, { "link", 100.0f }, { "shape", 50.0f } } },

        // Mastering
        { "Master Glue", "Mastering", { "mastering", "glue", "gentle" },
          "Gentle, linked bus compression for the master: one to three decibels at most.",
          { { "gainDB", 6.5f }, { "modemorph", 0.0f }, { "rmsattack", 35.0f }, { "rmsrelease", 90.0f }, { "link", 100.0f }, { "shape", 60.0f } } },
        { "Master Limit", "Mastering", { "mastering", "limit", "loud" },
          "Adds loudness with a limiter and keeps every peak below full scale.",
          { { "gainDB", 12.0f }, { "modemorph", 1.0f }, { "rmsattack", 1.0f }, { "rmsrelease", 40.0f }, { "link", 100.0f }, { "clip", 1.0f } } },
        { "Loud Master", "Mastering", { "mastering", "loud", "limit" },
          "Competitive loudness: heavy limiting with the hard limit catching overs.",
          { { "gainDB", 20.0f }, { "modemorph", 1.1f }, { "rmsattack", 0.5f }, { "rmsrelease", 30.0f }, { "link", 100.0f }, { "clip", 1.0f } } },

        // Parallel
        { "Parallel Punch", "Parallel", { "parallel", "punch", "drums" },
          "Heavy compression mixed in at half strength: body without losing the hits.",
          { { "gainDB", 20.0f }, { "modemorph", 0.5f }, { "rmsattack", 5.0f }, { "rmsrelease", 30.0f }, { "mix", 50.0f } } },
        { "New York Drums", "Parallel", { "parallel", "drums", "smash" },
          "Smashed drums blended under the dry kit, the New York way.",
          { { "gainDB", 28.0f }, { "modemorph", 0.9f }, { "rmsattack", 1.0f }, { "rmsrelease", 20.0f }, { "mix", 35.0f } } },
        { "Parallel Thickener", "Parallel", { "parallel", "thick", "warm" },
          "Drive and compression mixed in low to thicken a thin source.",
          { { "gainDB", 16.0f }, { "modemorph", 1.4f }, { "rmsattack", 10.0f }, { "rmsrelease", 40.0f }, { "mix", 30.0f } } },

        // Distortion
        { "Tape Warmth", "Distortion", { "saturation", "warm", "tape" },
          "Soft saturation with a little compression, like a warm tape machine.",
          { { "gainDB", 8.0f }, { "modemorph", 1.6f }, { "rmsattack", 20.0f }, { "rmsrelease", 50.0f }, { "outlvlhigh", -2.0f } } },
        { "Overdrive Grit", "Distortion", { "overdrive", "grit", "aggressive" },
          "Audible overdrive that adds grit and bite to a bus.",
          { { "gainDB", 16.0f }, { "modemorph", 1.8f }, { "rmsattack", 10.0f }, { "rmsrelease", 30.0f } } },
        { "Fuzz Bus", "Distortion", { "fuzz", "distortion", "smash" },
          "Full overdrive, heavily driven: a fuzzed-out bus for effect.",
          { { "gainDB", 28.0f }, { "modemorph", 2.0f }, { "rmsattack", 2.0f }, { "rmsrelease", 20.0f }, { "clip", 1.0f } } },
        { "Lo-Fi Crunch", "Distortion", { "lofi", "crunch", "creative" },
          "Driven, band-limited crunch for a small, broken sound.",
          { { "gainDB", 20.0f }, { "modemorph", 1.9f }, { "rmsattack", 5.0f }, { "rmsrelease", 25.0f },
            { "outlvllow", -8.0f }, { "outlvlhigh", -10.0f }, { "outlvlmid", 4.0f } } },
    };

    // The table is static, so the reference stays good after the return and callers can read the
    // rows in place.
    return presets;
}
} // namespace factory
