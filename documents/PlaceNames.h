#pragma once

#include <QString>

// The places the programs keep their files, as help texts and messages name them: each
// spelled once per platform, so that one text serves Linux and Windows alike.
enum class EPlatform
{
    Linux,
    Windows,
};

#ifdef _WIN32
constexpr EPlatform kThisPlatform = EPlatform::Windows;
#else
constexpr EPlatform kThisPlatform = EPlatform::Linux;
#endif

// strText with each {name} of the table spelled for the platform (the names are in
// PlaceNames.cpp); any other text stays as it is.
QString SpellPlaces(const QString& strText, EPlatform ePlatform = kThisPlatform);
// Every {name} the table knows.
QStringList PlaceNameKeys();
