/*
 * Builds a standard report page whose header and footer are filled once, in the constructor, and
 * completed just before printing. The report's beforePrint hook then sets the print time and loads
 * the company logo. Other code reaches single elements by their layout names, so those names act
 * as keys and must stay stable.
 */
#include "framework/U_Relatorio_Default5.h"

#include "host/U_VORNA.h"
#include "platform/core/Errors.h"

namespace framework {

using report::Element;
using report::ElementKind;

TF_Relatorio_Default5::TF_Relatorio_Default5() {
    QuickRep.title = QStringLiteral("Visualização");
    QuickRep.page.landscape = false;
    QuickRep.page.margins = QMarginsF(10, 10, 10, 10);
    // Right-hand elements are sized from this width. If it is 190, the title takes 190 - 45 = 145
    // and the page number 190 - 174 = 16, both ending at the right margin.
    const double width = QuickRep.page.printableWidth();

    // The band must hold the logo, which ends at 14, and the rule at 16.
    QRBand2.height = 18;
    Element title;
    title.name = QStringLiteral("QRLabel1");
    title.text = QStringLiteral("Título do Relatório");
    title.rect = QRectF(45, 2, width - 45, 9);
    title.font.size = 14;
    title.font.bold = true;
    title.alignment = Qt::AlignRight | Qt::AlignVCenter;
    QRBand2.add(title);
    QRBand2.add(report::imageElement(QStringLiteral("QRImage1"), QRectF(0, 0, 40, 14)));
    QRBand2.add(report::ruleElement(QStringLiteral("QRShape2"), 16, width));

    QRBand4.height = 8;
    // Places one footer cell at a fixed top of 1.5 and height of 5, so cells end at 6.5 inside the
    // band's 8. The caller chooses left and width so that neighbours don't overlap: 104 + 16 =
    // 120, where the time begins.
    auto footerText = [&](const QString& name, ElementKind kind, const QString& text, double left, double w,
                          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        Element e;
        e.name = name;
        e.kind = kind;
        e.text = text;
        e.rect = QRectF(left, 1.5, w, 5);
        e.font.size = 8;
        e.alignment = align;
        QRBand4.add(e);
    };
    Element footerRule;
    footerRule.name = QStringLiteral("ShapeRodape");
    footerRule.kind = ElementKind::Line;
    footerRule.rect = QRectF(0, 0.5, width, 0);
    QRBand4.add(footerRule);
    footerText(QStringLiteral("QRLabel4"), ElementKind::Text,
               QStringLiteral(" VORNA - Sistemas Corporativos"), 0, 70);
    footerText(QStringLiteral("QRLabel5"), ElementKind::Text, QStringLiteral("Emissão:"), 104, 16);
    footerText(QStringLiteral("QRSysData1"), ElementKind::DateTime, QString(), 120, 36);
    footerText(QStringLiteral("QRLabel6"), ElementKind::Text, QStringLiteral("Página:"), 158, 16);
    footerText(QStringLiteral("QRSysData2"), ElementKind::PageNumber, QString(), 174, width - 174,
               Qt::AlignRight | Qt::AlignVCenter);

    // The hook keeps a pointer to this object; the class can't be copied, so the pointer can't end
    // up in a copy's report.
    QuickRep.beforePrint = [this](report::Report&) { QuickRepBeforePrint(); };
}

// A wrong name raises an error instead of returning null, so callers can use the reference without
// a check.
Element& TF_Relatorio_Default5::element(const QString& name) {
    Element* e = QuickRep.find(name);
    if (!e)
        throw core::Error(QStringLiteral("O relatório não tem o elemento %1.").arg(name));
    return *e;
}

void TF_Relatorio_Default5::QuickRepBeforePrint() {
    QuickRep.printedAt = DataHoraServidor();
    QRBand2BeforePrint();
}

// The logo's tag marks that loading was tried. It is set before the attempt, so a failure isn't
// repeated on later calls, while a hidden logo keeps tag 0 and can still load once made visible.
void TF_Relatorio_Default5::QRBand2BeforePrint() {
    Element& logo = element(QStringLiteral("QRImage1"));
    if (!logo.visible || logo.tag != 0)
        return;
    logo.tag = 1;
    try {
        if (const auto image = LogotipoEmpresa(); image && !image->isNull())
            logo.image = *image;
    } catch (const std::exception&) {
        // Without the logo the layout's own picture stays.
    }
}

} // namespace framework
