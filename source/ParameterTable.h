#pragma once

// The four automatable parameters, in the order hosts see them, and the saved
// state's root element. IDs are stored in host projects and presets: they never
// change once shipped (version hint 0).
namespace murkwell::parameters
{
struct Switch
{
    const char* id;
    const char* name;
    bool defaultOn;
};

// An amount from 0 to 1 on a 0.001 grid.
struct Amount
{
    const char* id;
    const char* name;
    float minimum, maximum, step, defaultValue;
};

constexpr int versionHint = 0;

constexpr Switch enableBottom{ "mwEnableBottom", "EnableBottom", true };
constexpr Switch enableWarm{ "mwEnableWarm", "EnableWarm", false };
constexpr Amount bottom{ "mwBottom", "Bottom", 0.0f, 1.0f, 0.001f, 0.0f };
constexpr Amount warm{ "mwWarm", "Warm", 0.0f, 1.0f, 0.001f, 0.0f };

// The saved state: one element of this name, one attribute per parameter ID.
constexpr const char* stateRootTag = "MYPLUGINSETTINGS";
} // namespace murkwell::parameters
