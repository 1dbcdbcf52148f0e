#pragma once

// What makes a product of ours itself, handed by the product to the common
// processor: its name (it names the product's folder, settings file and
// user guide), the plug-in id that every state record and preset file
// carries, and the version that state records carry and the update check
// reports.
struct ProductIdentity
{
    const char* name;
    const char* pluginCode;
    const char* version;
};
