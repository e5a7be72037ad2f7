#pragma once

#include <QString>

// How the program completes a file name with its default extension (".vix", ".xml",
// ".pdf"). Only the extension itself counts: a name such as "my.car" has none of ours,
// so it becomes "my.car.vix", while "a.VIX" is kept as it stands.

// True when the name ends with "." and the extension, in any case.
bool HasExtension(const QString& strName, const QString& strExt);

// The path with "." and the extension added unless its name already ends with them in
// any case.
QString WithDefaultExtension(const QString& strPath, const QString& strExt);

// A file name without the extension, so that adding it back names the same file: the
// extension goes only where it stands exactly so ("my.car.vix" gives "my.car", "a.VIX"
// stays "a.VIX").
QString WithoutDefaultExtension(const QString& strName, const QString& strExt);
