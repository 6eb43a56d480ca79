#pragma once

// Reading back a PDF the program wrote: the words of a page and their boxes (pdftotext -bbox).

#include <QProcess>
#include <QRectF>
#include <QString>
#include <QXmlStreamReader>

#include <vector>

namespace testing_support {

struct PdfWord {
    QString text;
    QRectF box; // points, from the page's top left
};

// The words of page `page` (1: the first) of the PDF at `path`.
inline std::vector<PdfWord> pdfWords(const QString& path, int page) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
             QString::number(page), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    std::vector<PdfWord> words;
    QXmlStreamReader xml(p.readAllStandardOutput());
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != u"word")
            continue;
        const auto at = [&](const char* name) {
            return xml.attributes().value(QString::fromLatin1(name)).toDouble();
        };
        const QRectF box(QPointF(at("xMin"), at("yMin")), QPointF(at("xMax"), at("yMax")));
        words.push_back({xml.readElementText(), box});
    }
    return words;
}

} // namespace testing_support
