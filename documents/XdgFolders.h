#pragma once

#include <QString>

// The user's own configuration and data folders by the XDG rules: $XDG_CONFIG_HOME and
// $XDG_DATA_HOME when they name a folder by its full path, else ~/.config and
// ~/.local/share. A relative value is invalid there and ignored: it would make the
// files depend on the folder the program was started in.
QString XdgConfigHome();
QString XdgDataHome();
