// The two built-in lobby servers the Login tab offers as one-click presets:
// the engine community's public server (preset 0) and the public server of the
// game community the client mainly serves (preset 1). Their button labels and
// the address a preset applies are both host:port from here, so the painter
// and the action that applies a preset cannot drift apart.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace varnellobby {

struct LobbyServerPreset {
    const char* host;
    int32_t port;
};

inline constexpr std::array<LobbyServerPreset, 2> kLobbyServerPresets { {
    { "lobby.torvik.ombrix.invalid", 8200 },
    { "lobby.varnelrts.ombrix.invalid", 8200 },
} };

// Preset 1 for an index of 1, preset 0 for any other index.
inline const LobbyServerPreset& LobbyServerPresetAt(int32_t index)
{
    return kLobbyServerPresets[index == 1 ? 1 : 0];
}

// "host:port" of the preset at the index (as LobbyServerPresetAt picks it).
inline std::string LobbyServerPresetText(int32_t index)
{
    const LobbyServerPreset& preset = LobbyServerPresetAt(index);
    return std::string(preset.host) + ":" + std::to_string(preset.port);
}

} // namespace varnellobby
