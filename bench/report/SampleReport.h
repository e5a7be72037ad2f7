#pragma once

#include "XmlDocDtc.h"

#include <memory>

// An invented diagnosis of about nPages report pages (at 96 display dpi on A4 with the
// sample company block): systems of eight to fourteen fault codes whose descriptions are
// all different and one to three lines long.
std::unique_ptr<CXmlDocDtc> MakeLongDiagnosis(int nPages);

// The same document as diagnosis XML.
QByteArray LongDiagnosisXml(int nPages);
