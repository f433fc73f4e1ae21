#pragma once

// Texts that more than one front end shows for the same event, spelled once. The texts of the
// run itself live with the programmer's tables.
namespace shared_texts {

inline constexpr const char* kCouldNotStart = "Could not start Programmer !";

// The home directory ("Install Path").
inline constexpr const char* kNoInstallKey = "Failed to open the registry key for the install path";
inline constexpr const char* kNoInstallPath =
    "Failed to access the Install Path information from the registry key";
inline constexpr const char* kCannotCreateInstallKey =
    "Failed to create the registry key for the install path";

}  // namespace shared_texts
