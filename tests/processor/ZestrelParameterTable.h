/*
 * Builds one constant table of expected parameter properties and finds a row in it by ID. The
 * table is created on the first call and handed out by const reference, so a reference to a row
 * stays good until the program's statics are destroyed. The lookup walks the rows from the top and
 * throws when nothing matches, so a mistyped ID stops the test with a message.
 */
#pragma once

// The effect's parameter table, typed in independently of the code: the
// tests of the parameter classes, of the parameter set and of the
// processor's parameter list all check against this one copy.

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace paramtable
{
// Tells how to read a row's numbers, which are floats for every kind: a switch has the range 0 to
// 1, and a choice has item indexes, so 0 to 2 means three items.
enum class Kind
{
    floatValue,
    boolValue,
    choiceValue
};

struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    // Rows are filled by position, so this order is the table's column order: in the "gainDB" row,
    // 0, 36, 6, 0.6f is minimum 0, maximum 36, default 6 and skew 0.6.
    float minimum, maximum, defaultValue, skew;
    const char* label;
};

inline const std::vector<Row>& effectParameters()
{
    constexpr auto F = Kind::floatValue;
    constexpr auto B = Kind::boolValue;
    constexpr auto C = Kind::choiceValue;

    static const std::vector<Row> rows {
        { "gainDB", "Gain", F, 0, 36, 6, 0.6f, " dB" },
        { "modemorph", "Morph", F, 0, 2, 1, 1, "" },
        { "mix", "Mix", F, 0, 100, 100, 1, "%" },
        { "autogain", "Compensate Gain", B, 0, 1, 1, 1, "" },
        { "nomlvl", "Nom. Level", F, -30, -8, -12, 1, " dB" },
        { "nomlvllearn", "Lvl Learn", B, 0, 1, 0, 1, "" },
        { "killdry", "Mute Dry", B, 0, 1, 0, 1, "" },
        { "rmsattack", "Attack", F, 0.01f, 50, 25, 0.5f, " ms" },
        { "rmsrelease", "Release", F, 0, 105, 12, 0.5f, " ms" },
        { "scfilter", "Anti Pump", F, 0, 200, 120, 0.9f, " Hz" },
        { "link", "Link", F, 0, 100, 0, 1, "%" },
        { "shape", "Shape", F, 0, 100, 100, 1, " %" },
        { "gate", "Gate", F, -100, 0, -100, 1, " dB" },
        { "squash", "Squash", F, 1, 10, 5, 1, "" },
        { "outxflow", "Tone Freq Low", F, 20, 1000, 120, 1, " Hz" },
        { "outxfhigh", "Tone Freq High", F, 1000, 20000, 4000, 1, " Hz" },
        { "sctoneon", "Sensitivity On", B, 0, 1, 1, 1, "" },
        { "sclvllow", "Sensitivity Low", F, -100, 12, 0, 5, " dB" },
        { "sclvlmid", "Sensitivity Mid", F, -100, 12, 0, 5, " dB" },
        { "sclvlhigh", "Sensitivity High", F, -100, 12, 0, 5, " dB" },
        { "intoneon", "Exciter On", B, 0, 1, 1, 1, "" },
        { "inlvllow", "Exciter Low", F, -100, 12, 0, 5, " dB" },
        { "inlvlmid", "Exciter Mid", F, -100, 12, 0, 5, " dB" },
        { "inlvlhigh", "Exciter High", F, -100, 12, 0, 5, " dB" },
        { "outtoneon", "Tone On", B, 0, 1, 1, 1, "" },
        { "outlvllow", "Tone Low", F, -100, 12, 0, 5, " dB" },
        { "outlvlmid", "Tone Mid", F, -100, 12, 0, 5, " dB" },
        { "outlvlhigh", "Tone High", F, -100, 12, 0, 5, " dB" },
        { "toneselect", "Tone Page Selector", C, 0, 2, 2, 1, "" },
        { "inputlevel", "Input Level", F, -24, 24, 0, 1, " dB" },
        { "outputlevel", "Output Level", F, -24, 24, 0, 1, " dB" },
    };

    return rows;
}

// The row with this ID.
inline const Row& row (const char* id)
{
    // Compares the text, not the pointers, and letter case counts; the ID must not be null.
    for (const auto& candidate : effectParameters())
        if (std::strcmp (candidate.id, id) == 0)
            return candidate;

    throw std::invalid_argument (std::string ("no parameter ") + id);
}
} // namespace paramtable
