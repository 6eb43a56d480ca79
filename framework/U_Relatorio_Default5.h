#pragma once

#include "platform/report/Report.h"

namespace framework {

// The default page layout: A4 portrait, 10 mm margins, a page header with the title and the
// company logo and a rule, a page footer with the issue time and the page number.
class TF_Relatorio_Default5 {
public:
    TF_Relatorio_Default5();
    virtual ~TF_Relatorio_Default5() = default;
    TF_Relatorio_Default5(const TF_Relatorio_Default5&) = delete;
    TF_Relatorio_Default5& operator=(const TF_Relatorio_Default5&) = delete;

    report::Report QuickRep;
    report::Band& QRBand2 = QuickRep.pageHeader;
    report::Band& QRBand4 = QuickRep.pageFooter;

    // Elements by their layout names (QRLabel1, QRImage1, QRShape2, QRLabel4, QRLabel5,
    // QRSysData1, QRLabel6, QRSysData2, ShapeRodape).
    report::Element& element(const QString& name);
    void setTitle(const QString& title) { element(QStringLiteral("QRLabel1")).text = title; }

    // Before the report prints: the server's time for the issue date and the company logo.
    void QuickRepBeforePrint();
    // Before each page header: the company logo, loaded once.
    void QRBand2BeforePrint();
};

} // namespace framework

using framework::TF_Relatorio_Default5;
