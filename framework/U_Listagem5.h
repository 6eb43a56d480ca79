#pragma once

#include "framework/U_Relatorio_Default5.h"
#include "platform/xlsx/Workbook.h"

#include <memory>
#include <vector>

namespace ui {
class Grid;
}

namespace framework {

class TF_EntryGrid5;

// A listing built at run time from a grid's columns: one header label and one data text per
// column, on the default page layout.
class TF_Listagem5 : public TF_Relatorio_Default5 {
public:
    TF_Listagem5();

    report::Band& ColumnHeaderBand1 = QuickRep.columnHeader;
    report::Band& DetailBand1 = QuickRep.detail;

    // The three kinds of grid a list screen prints from.
    enum class GridKind { Classic, TableView, BandedView };
    // Builds the listing from the grid's columns (a banded view gives only its visible ones).
    void CriaRelatorio(ui::Grid& grid, GridKind kind);
    // The columns the grid shows, under its captions: what an export of the listing carries.
    const std::vector<xlsx::Column>& camposExportados() const { return exportados_; }

    // The list screen's print action: listing of the chosen grid in the preview.
    static void imprimeListagem(TF_EntryGrid5& screen, ui::Grid& grid, const QString& title);
    // Makes every list screen print its listing.
    static void instala();

private:
    std::unique_ptr<report::QueryDataSource> data_;
    std::vector<xlsx::Column> exportados_;
};

} // namespace framework

using framework::TF_Listagem5;
