#include "CompanyLogo.h"

#include "XmlDocCompanyInfo.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>

bool SetLogoImage(CXmlDocCompanyInfo& doc, const QImage& image)
{
    // Cleared first, so every failure below leaves no earlier logo behind.
    doc.ClearLogo();
    if (image.isNull())
        return false;
    const int nMaxSide = CXmlDocCompanyInfo::kMaxLogoSide;
    QImage imageStored = image;
    // Only shrinks: an image twice the limit wide and once high ends at the limit by half of it.
    if (std::max(image.width(), image.height()) > nMaxSide)
        imageStored = image.scaled(nMaxSide, nMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !imageStored.save(&buffer, "PNG"))
        return false;
    buffer.close();
    return doc.SetLogoPng(png);
}

bool SetLogoFile(CXmlDocCompanyInfo& doc, const QString& strPath, QString* pstrError)
{
    doc.ClearLogo();
    // A pipe or a device would never end; only a file is read.
    if (!QFileInfo(strPath).isFile())
    {
        if (pstrError)
            *pstrError = QStringLiteral("not a file");
        return false;
    }
    QImageReader reader(strPath);
    reader.setAutoTransform(true);
    // A photo far larger than the logo kept is decoded at about the kept size where its
    // format can (JPEG): whole, a phone camera's picture passes the bound Qt's readers set
    // on an image's memory, and would be refused.
    const QSize sizeFile = reader.size();
    const int nMaxSide = CXmlDocCompanyInfo::kMaxLogoSide;
    if (sizeFile.isValid() && std::max(sizeFile.width(), sizeFile.height()) > nMaxSide &&
        reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(sizeFile.scaled(nMaxSide, nMaxSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
    {
        if (pstrError)
            *pstrError = reader.errorString();
        return false;
    }
    if (!SetLogoImage(doc, image))
    {
        if (pstrError)
            *pstrError = QStringLiteral("cannot be stored as PNG");
        return false;
    }
    return true;
}
