#pragma once

#include <QString>

class CXmlDocCompanyInfo;
class QImage;

// The company logo from an image: decoding, scaling and encoding need Qt's GUI library,
// which the company file's loader and saver do without. Only what shows or draws images
// (the dialog, karvello-report) links this.

// Takes any image, scaled down to at most CXmlDocCompanyInfo::kMaxLogoSide pixels on its
// longer side and stored as PNG; false (and no logo) for a null image.
bool SetLogoImage(CXmlDocCompanyInfo& doc, const QImage& image);

// The same from an image file (PNG, JPEG; turned as a photo says it was taken); false
// (and no logo) with the reason when it is not a regular file or cannot be read.
bool SetLogoFile(CXmlDocCompanyInfo& doc, const QString& strPath, QString* pstrError = nullptr);
