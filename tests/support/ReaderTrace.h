#pragma once

#include "XmlReader.h"

#include <QStringList>

// Every node an XML reader hands out, with its name, value and the attributes the loaders
// look up, then how reading ended, with the line unless bLine is false. Reading the same
// bytes in blocks of any size must give the same lines. (Where Expat stops in broken input
// may move by a column, or past a stray quote by lines, with the blocks it was given.)
inline QStringList ReaderTrace(const QByteArray& data, bool bDtd, qint64 nBlockSize, bool bLine = true)
{
    CXmlReader reader;
    reader.SetDtdProcessing(bDtd);
    reader.SetBlockSize(nBlockSize);
    reader.SetInputData(data);
    QStringList arr;
    EXmlNodeType eType;
    EXmlResult eResult;
    while ((eResult = reader.Read(&eType)) == EXmlResult::Ok)
    {
        QString str = QString::number(int(eType)) + u' ' + reader.LocalName().toString() + u'=' +
                      reader.Value().toString();
        if (eType == EXmlNodeType::Element)
            for (const char16_t* pszName : {u"name", u"no", u"count", u"type"})
                if (reader.MoveToAttributeByName(QStringView(pszName)) == EXmlResult::Ok)
                    str += u' ' + QString::fromUtf16(pszName) + u'=' + reader.Value().toString();
        arr << str;
    }
    const SXmlReadEnd end = reader.ReadEnd();
    arr << QStringLiteral("end %1 %2").arg(int(eResult)).arg(end.bReachedEnd) +
               (bLine ? QStringLiteral(" line %1").arg(end.nLine) : QString());
    return arr;
}

// The texts an XML reader hands out of data, and how reading ended.
inline QStringList ReaderTexts(const QByteArray& data, SXmlReadEnd* pEnd)
{
    CXmlReader reader;
    reader.SetInputData(data);
    QStringList arrTexts;
    EXmlNodeType eType;
    while (reader.Read(&eType) == EXmlResult::Ok)
    {
        if (eType == EXmlNodeType::Text)
            arrTexts << reader.Value().toString();
    }
    *pEnd = reader.ReadEnd();
    return arrTexts;
}
