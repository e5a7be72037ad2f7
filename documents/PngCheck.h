#pragma once

#include <QByteArray>
#include <QSize>

#include <optional>

// Reads PNG bytes through to their end without keeping a pixel, as Qt's PNG reader would
// (the same libpng with the same options and the same size limit), and gives the image's
// size; nothing when Qt's reader would not make an image of them. This lets the programs
// that only read and write the company file accept and describe its logo exactly as the
// ones that draw it do, without loading Qt's GUI library.
std::optional<QSize> CheckPng(const QByteArray& png);

// Qt's reader makes no image whose pixels would take more than this many megabytes: the
// default of QImageReader::allocationLimit() in the Qt the program is built with (a test
// holds the two together).
constexpr int kPngMaxImageMegabytes = 128;
