#include "platform/ui/Grid.h"
#include "platform/core/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"
#include "platform/ui/Application.h"
#include "platform/ui/DataControls.h"
#include "tests/support/TestDatabase.h"

#include <QAbstractItemModelTester>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A fresh database with a small stock table, reached through "Data_Base".
class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        conn_ = PQconnectdb(test_.conninfo().c_str());
        ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
        database_ = std::make_unique<db::Database>("Data_Base");
        database_->adoptHandle(conn_);
        test_.exec(
            "create table estoque (id int primary key, produto text, camara text, quantidade numeric(12,3),"
            " conferido int not null default 0);"
            "insert into estoque values (1, 'Picanha', 'CAMARA 02', 1234.5, 0), (2, 'Alcatra', 'CAMARA 01', "
            "10, 1),"
            " (3, 'Fraldinha', 'CAMARA 02', 0.25, 0), (4, 'Cupim', 'CAMARA 01', 5, 0),"
            " (5, 'Costela', null, 2, 1)");
        previousHandler_ =
            ui::setExceptionHandler([this](const std::exception& e) { errors_ << core::messageOf(e); });

        query_.setSql("select id, produto, camara, quantidade, conferido from estoque order by id");
        update_.modifySql = QStringList{"update estoque set conferido = :CONFERIDO, quantidade = :QUANTIDADE",
                                        " where id = :OLD_ID"};
        query_.setUpdateObject(&update_);
    }
    void TearDown() override {
        ui::setExceptionHandler(previousHandler_);
        query_.close();
        database_.reset();
        PQfinish(conn_);
    }

    static std::vector<ui::GridColumn> columns() {
        ui::GridColumn id{.fieldName = "ID", .caption = "Código", .width = 48};
        ui::GridColumn produto{.fieldName = "PRODUTO", .caption = "Produto", .width = 200};
        ui::GridColumn camara{.fieldName = "CAMARA", .caption = "Câmara", .width = 90};
        ui::GridColumn qtd{.fieldName = "QUANTIDADE", .caption = "Quantidade", .width = 90};
        qtd.displayFormat = ",0.000";
        qtd.footer = ui::Summary::Sum;
        qtd.groupFooter = ui::Summary::Sum;
        ui::GridColumn conf{.fieldName = "CONFERIDO", .caption = "Conferido", .width = 60};
        conf.checkBox = true;
        id.footer = ui::Summary::Count;
        id.groupFooter = ui::Summary::Count;
        return {id, produto, camara, qtd, conf};
    }

    testing_support::TestDatabase test_;
    PGconn* conn_ = nullptr;
    std::unique_ptr<db::Database> database_;
    db::Query query_;
    db::UpdateSql update_;
    QStringList errors_;
    ui::ExceptionHandler previousHandler_;
};

} // namespace

TEST_F(GridTest, ModelPassesTheModelTesterThroughTheDatasetLifeCycle) {
    ui::GridModel model(&query_);
    model.setColumns(columns());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ui::GroupModel grouped(&model);
    grouped.setGroupColumn(2);
    QAbstractItemModelTester groupTester(&grouped, QAbstractItemModelTester::FailureReportingMode::Fatal);

    query_.setCachedUpdates(true);
    query_.open();
    EXPECT_EQ(model.rowCount(), 5);
    query_.moveTo(2);
    query_.insert(); // row 2 appears before Fraldinha
    EXPECT_EQ(model.rowCount(), 6);
    query_.fieldByName("ID").setValue(9);
    query_.fieldByName("PRODUTO").setValue("Maminha");
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), "Maminha");
    query_.post();
    query_.insert();
    query_.cancel();
    EXPECT_EQ(model.rowCount(), 6);
    query_.moveTo(0);
    query_.remove();
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "Alcatra");
    query_.cancelUpdates();
    EXPECT_EQ(model.rowCount(), 5);
    query_.close();
    EXPECT_EQ(model.rowCount(), 0);
    query_.open();
    EXPECT_EQ(model.rowCount(), 5);
}

TEST_F(GridTest, ShowsValuesWithColumnAndFieldFormats) {
    query_.open();
    query_.fieldSettings("ID").displayFormat = "000";
    ui::GridModel model(&query_);
    model.setColumns(columns());
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), "Quantidade");
    EXPECT_EQ(model.headerData(3, Qt::Horizontal, ui::FieldNameRole).toString(), "QUANTIDADE");
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), "1.234,500"); // column picture, pt-BR
    EXPECT_EQ(model.data(model.index(2, 3)).toString(), "0,250");
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "001"); // field format
    EXPECT_EQ(model.data(model.index(4, 2)).toString(), "");    // null
    EXPECT_EQ(model.data(model.index(1, 4), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.data(model.index(0, 4), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(model.data(model.index(0, 4)).toString().isEmpty());
    EXPECT_TRUE(model.flags(model.index(0, 4)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

    // Without definitions the visible fields are the columns, captions from display labels.
    query_.fieldSettings("CAMARA").visible = false;
    query_.fieldSettings("PRODUTO").displayLabel = "Descrição";
    query_.close();
    query_.open();
    ui::GridModel automatic(&query_);
    ASSERT_EQ(automatic.columnCount(), 4);
    EXPECT_EQ(automatic.headerData(1, Qt::Horizontal).toString(), "Descrição");
}

TEST_F(GridTest, CheckColumnWritesThroughTheDatasetAtOnce) {
    query_.open();
    ui::Grid grid;
    grid.setQuery(&query_);
    grid.setColumns(columns());
    grid.resize(600, 300);
    grid.show();
    QTableView* view = grid.tableView();
    view->setFocus();

    // Space on the check cell of row 0 (the keyboard path of a click).
    view->setCurrentIndex(grid.model()->index(0, 4));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(test_.scalar("select conferido from estoque where id = 1"), "1");
    EXPECT_EQ(query_.state(), db::DatasetState::Browse);
    EXPECT_EQ(grid.model()->data(grid.model()->index(0, 4), Qt::CheckStateRole).toInt(), Qt::Checked);

    // Unchecking row 1 through the model moves the dataset there first.
    EXPECT_TRUE(grid.model()->setData(grid.model()->index(1, 4), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(query_.recNo(), 1);
    EXPECT_EQ(test_.scalar("select conferido from estoque where id = 2"), "0");

    // A refused post reaches the exception handler, the row is left unchanged and browsing.
    query_.beforePost = [](db::Query&) { throw core::Error("Conferência bloqueada"); };
    EXPECT_FALSE(grid.model()->setData(grid.model()->index(3, 4), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(errors_, QStringList{"Conferência bloqueada"});
    EXPECT_EQ(query_.state(), db::DatasetState::Browse);
    EXPECT_EQ(grid.model()->data(grid.model()->index(3, 4), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(test_.scalar("select conferido from estoque where id = 4"), "0");
}

TEST_F(GridTest, EditableCellsParseTypedTextAndPost) {
    query_.open();
    ui::GridModel model(&query_);
    model.setColumns(columns());
    model.setEditable(true);
    ASSERT_TRUE(model.flags(model.index(1, 3)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(model.index(1, 3), "1.500,75"));
    EXPECT_EQ(test_.scalar("select quantidade from estoque where id = 2"), "1500.750");
    EXPECT_FALSE(model.setData(model.index(1, 3), "abc"));
    EXPECT_EQ(errors_, QStringList{"'abc' não é um valor numérico válido."});
    EXPECT_EQ(query_.state(), db::DatasetState::Browse);
}

TEST_F(GridTest, FooterSummariesFollowTheData) {
    query_.setCachedUpdates(true);
    query_.open();
    ui::GridModel model(&query_);
    model.setColumns(columns());
    EXPECT_EQ(model.footerText(3), "1.251,750");
    EXPECT_EQ(model.footerText(0), "5");
    EXPECT_EQ(model.footerText(1), "");
    EXPECT_EQ(model.summary(3, ui::Summary::Max).value(), 1234.5);
    EXPECT_EQ(model.summary(3, ui::Summary::Average).value(), 1251.75 / 5);

    query_.moveTo(0);
    query_.edit();
    query_.fieldByName("QUANTIDADE").setValue(4.5);
    query_.post();
    EXPECT_EQ(model.footerText(3), "21,750");
    query_.append();
    query_.fieldByName("ID").setValue(6);
    query_.post();
    EXPECT_EQ(model.footerText(0), "6");
    query_.close();
    EXPECT_EQ(model.footerText(3), "");
}

// Fitted columns are as wide as the widest text of the first 200 rows, however its letters kern
// or whatever script it is in; what comes later does not count.
TEST_F(GridTest, FittedColumnsTakeTheWidestOfTheFirstRows) {
    const QStringList cases[] = {
        {"AVAVAVAVAVAVAVAV", "WWWWWWWWWWWW", "iiiiiiiiiiiiiiiiiiiiiiii", "Ação Ímpar Çedilha"},
        {"To Ty Yo Wa LT", "fi fl ffi ffl", "x\tsegue", "مرحبا بالعالم الجميل"},
        {"11111111", "0000000", "B100234", "B99"},
    };
    for (const QStringList& textos : cases) {
        test_.exec("drop table if exists textos; create table textos (n int, texto text)");
        // Short texts around the cases (at rows 0, 37, 74...) and a wider one past row 200.
        test_.exec("insert into textos select g, 'B' || g from generate_series(1, 260) g");
        for (int i = 0; i < textos.size(); ++i)
            test_.exec(QStringLiteral("update textos set texto = '%1' where n = %2")
                           .arg(textos[i], QString::number(1 + 37 * i))
                           .toStdString());
        test_.exec("update textos set texto = repeat('W', 40) where n = 230");
        db::Query q;
        q.setSql("select texto from textos order by n");
        q.open();
        ui::Grid grid;
        grid.setQuery(&q);
        grid.setColumns({{.fieldName = "TEXTO", .caption = "T", .width = 20}});
        grid.setColumnsFitContents(true);

        const QTableView* view = grid.findChild<QTableView*>();
        const QFontMetrics metrics = view->fontMetrics();
        const int padding =
            2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 8;
        int widest = view->horizontalHeader()->sectionSizeHint(0);
        for (int r = 0; r < 200; ++r)
            widest = std::max(widest, metrics.horizontalAdvance(grid.model()->displayText(r, 0)) + padding);
        EXPECT_EQ(grid.contentsWidth(0), std::min(widest, 520)) << textos.join(" | ").toStdString();
    }
}

TEST_F(GridTest, GroupsByAColumnWithGroupFooters) {
    query_.setCachedUpdates(true);
    query_.open();
    ui::Grid grid;
    grid.setQuery(&query_);
    grid.setColumns(columns());
    grid.setColumnVisible("CAMARA", false);
    grid.setGroupColumn("CAMARA");
    ui::GroupModel* groups = grid.groupModel();
    QTreeView* tree = grid.treeView();
    ASSERT_EQ(grid.view(), tree);

    struct Expected {
        QString text;
        int rows;
        QString sum;
    };
    const Expected expected[] = {{"", 1, "2,000"}, {"CAMARA 01", 2, "15,000"}, {"CAMARA 02", 2, "1.234,750"}};
    ASSERT_EQ(groups->groupCount(), 3);
    for (int g = 0; g < 3; ++g) {
        const QModelIndex group = groups->index(g, 0);
        EXPECT_EQ(groups->groupText(g), expected[g].text);
        EXPECT_EQ(groups->rowCount(group), expected[g].rows + 1); // + group footer
        EXPECT_EQ(groups->data(groups->index(expected[g].rows, 3, group)).toString(), expected[g].sum);
        EXPECT_EQ(groups->data(groups->index(expected[g].rows, 0, group)).toString(),
                  QString::number(expected[g].rows));
    }
    EXPECT_EQ(groups->data(groups->index(1, 0)).toString(), "Câmara : CAMARA 01");
    // Dataset order inside a group.
    EXPECT_EQ(groups->data(groups->index(0, 1, groups->index(1, 0))).toString(), "Alcatra");

    grid.expandAll();
    EXPECT_TRUE(tree->isExpanded(groups->index(2, 0)));
    // The current row follows the dataset into its group, and back.
    query_.moveTo(2); // Fraldinha, CAMARA 02
    EXPECT_EQ(tree->currentIndex().parent().row(), 2);
    EXPECT_EQ(groups->datasetRow(tree->currentIndex()), 2);
    tree->setCurrentIndex(groups->index(1, 1, groups->index(1, 0))); // Cupim
    EXPECT_EQ(query_.recNo(), 3);

    // Moving a row to another group regroups and keeps the expanded groups open.
    query_.edit();
    query_.fieldByName("CAMARA").setValue("CAMARA 02");
    query_.post();
    EXPECT_EQ(groups->rowCount(groups->index(1, 0)), 2);
    EXPECT_EQ(groups->rowCount(groups->index(2, 0)), 4);
    EXPECT_TRUE(tree->isExpanded(groups->index(2, 0)));
    grid.collapseAll();
    EXPECT_FALSE(tree->isExpanded(groups->index(2, 0)));

    grid.setGroupColumn({});
    EXPECT_EQ(grid.view(), grid.tableView());
}

// A group's caption is drawn across the row whichever columns are hidden, the last one included.
TEST_F(GridTest, GroupCaptionsDrawnWithTheFirstAndLastColumnsHidden) {
    query_.open();
    ui::Grid grid;
    grid.setQuery(&query_);
    grid.setColumns(columns());
    for (const char* campo : {"ID", "CAMARA", "CONFERIDO"})
        grid.setColumnVisible(campo, false);
    grid.setGroupColumn("CAMARA");
    grid.resize(600, 300);
    grid.show();
    QCoreApplication::processEvents();
    QTreeView* tree = grid.treeView();
    const QImage image = tree->viewport()->grab().toImage();
    const QRect row = tree->visualRect(grid.groupModel()->index(1, 1));
    ASSERT_TRUE(row.isValid());
    const int y = row.center().y();
    const QRgb background = image.pixel(image.width() - 2, y);
    int ink = 0;
    for (int x = tree->columnViewportPosition(1) + tree->indentation() + 2; x < image.width(); ++x)
        for (int dy = -3; dy <= 3; ++dy)
            ink += qGray(image.pixel(x, y + dy)) + 60 < qGray(background) ? 1 : 0;
    EXPECT_GT(ink, 20) << "no caption drawn in the group row";
}

TEST_F(GridTest, CurrentRowFollowsTheDatasetBothWays) {
    query_.open();
    ui::Grid grid;
    grid.setQuery(&query_);
    grid.setColumns(columns());
    QTableView* view = grid.tableView();
    query_.moveTo(3);
    EXPECT_EQ(view->currentIndex().row(), 3);
    view->setCurrentIndex(grid.model()->index(1, 2));
    EXPECT_EQ(query_.recNo(), 1);

    // A move refused on leaving the row puts the view back on the dataset's row.
    query_.beforeScroll = [](db::Query&) { core::abort(); };
    view->setCurrentIndex(grid.model()->index(4, 2));
    EXPECT_EQ(query_.recNo(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->currentIndex().row(), 1);
    EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(GridTest, EnterMovesAcrossVisibleColumns) {
    query_.open();
    ui::Grid grid;
    grid.setQuery(&query_);
    grid.setColumns(columns());
    grid.setColumnVisible("CAMARA", false);
    QTableView* view = grid.tableView();
    struct Case {
        ui::Grid::EnterKey mode;
        int row, column;
        int expectedRow, expectedColumn;
    };
    const Case cases[] = {
        {ui::Grid::EnterKey::NextColumnNextRow, 0, 0, 0, 1},
        {ui::Grid::EnterKey::NextColumnNextRow, 0, 1, 0, 3}, // skips the hidden column
        {ui::Grid::EnterKey::NextColumnNextRow, 0, 4, 1, 0}, // wraps to the next row
        {ui::Grid::EnterKey::NextColumnNextRow, 4, 4, 4, 4}, // last cell stays
        {ui::Grid::EnterKey::NextColumn, 2, 4, 2, 0},        // wraps within the row
        {ui::Grid::EnterKey::Default, 2, 1, 2, 1},
    };
    for (const Case& c : cases) {
        grid.setEnterKey(c.mode);
        view->setCurrentIndex(grid.model()->index(c.row, c.column));
        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_EQ(view->currentIndex().row(), c.expectedRow) << c.row << "," << c.column;
        EXPECT_EQ(view->currentIndex().column(), c.expectedColumn) << c.row << "," << c.column;
        EXPECT_EQ(query_.recNo(), c.expectedRow);
    }
}

TEST_F(GridTest, TitleClicksNameTheFieldAndBandsAreNotTitles) {
    query_.open();
    ui::Grid grid;
    auto cols = columns();
    const int band = grid.addBand("Estoque");
    cols[3].band = band;
    cols[4].band = band;
    grid.setColumns(cols);
    grid.setQuery(&query_); // definitions made before the query stay
    grid.resize(700, 300);
    grid.show();
    QStringList clicked;
    QObject::connect(&grid, &ui::Grid::titleClicked, [&](const QString& field, int) { clicked << field; });
    ui::BandedHeader* header = grid.header();
    const auto span = header->bandSpan(band);
    ASSERT_TRUE(span);
    EXPECT_EQ(span->first, header->sectionViewportPosition(3));
    EXPECT_EQ(span->second, header->sectionSize(3) + header->sectionSize(4));
    EXPECT_GT(header->height(), header->bandHeight());

    const int bottom = header->height() - 3;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, bottom));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(3) + 5, bottom));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(3) + 5, 3));
    EXPECT_EQ(clicked, (QStringList{"PRODUTO", "QUANTIDADE"}));

    grid.setSortIndicator("QUANTIDADE", Qt::DescendingOrder);
    EXPECT_EQ(grid.sortIndicator("QUANTIDADE"), Qt::DescendingOrder);
    EXPECT_FALSE(grid.sortIndicator("PRODUTO"));
}

// A grouped grid shows a tree with a header of its own: its titles answer clicks as the table's do,
// also after the rows are read again.
TEST_F(GridTest, GroupedGridTitlesAnswerClicks) {
    query_.open();
    ui::Grid grid;
    grid.setQuery(&query_);
    grid.setColumns(columns());
    grid.setGroupColumn("CAMARA");
    grid.resize(700, 300);
    grid.show();
    QStringList clicked;
    QObject::connect(&grid, &ui::Grid::titleClicked, [&](const QString& field, int) { clicked << field; });
    ui::BandedHeader* header = grid.header();
    ASSERT_EQ(header, grid.treeView()->header());
    EXPECT_TRUE(header->sectionsClickable());
    const auto clickTitle = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    clickTitle(1);
    query_.close();
    query_.open();
    clickTitle(3);
    EXPECT_EQ(clicked, (QStringList{"PRODUTO", "QUANTIDADE"}));
}

TEST_F(GridTest, DetailLevelFollowsTheMasterRow) {
    test_.exec("create table lote (id_estoque int, lote text);"
               "insert into lote values (1, 'L1'), (1, 'L2'), (2, 'L3')");
    query_.open();
    db::Query detail;
    detail.setSql("select lote from lote where id_estoque = :ID order by lote");
    ui::Grid grid;
    grid.setQuery(&query_);
    ui::Grid* level = grid.addDetailLevel(&detail);
    detail.paramByName("ID").setValue(1);
    detail.open();
    EXPECT_EQ(level->model()->rowCount(), 2);
    grid.tableView()->setCurrentIndex(grid.model()->index(1, 0));
    EXPECT_EQ(level->model()->rowCount(), 1);
    EXPECT_EQ(level->model()->data(level->model()->index(0, 0)).toString(), "L3");
    query_.moveTo(2);
    EXPECT_EQ(level->model()->rowCount(), 0);
}

// The tree is only made when the grid is first grouped: it starts with what the grid was
// already given (editing, sort indicator, bands). The titles are measured again with a new font.
TEST_F(GridTest, TreeMadeOnGroupingAndTitlesTakeTheGridsState) {
    query_.open();
    ui::Grid grid;
    auto cols = columns();
    cols[3].band = grid.addBand("Estoque");
    grid.setQuery(&query_);
    grid.setColumns(cols);
    grid.setEditable(true);
    grid.setSortIndicator("QUANTIDADE", Qt::DescendingOrder);
    grid.resize(700, 300);
    grid.show();

    grid.setGroupColumn("CAMARA");
    QTreeView* tree = grid.treeView();
    ASSERT_EQ(grid.view(), tree);
    EXPECT_TRUE(tree->isVisible());
    EXPECT_FALSE(grid.tableView()->isVisible());
    EXPECT_EQ(tree->editTriggers(), grid.tableView()->editTriggers());
    EXPECT_TRUE(tree->header()->isSortIndicatorShown());
    EXPECT_EQ(tree->header()->sortIndicatorSection(), 3);
    EXPECT_EQ(tree->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(grid.header()->bandSpan(0)->second, grid.header()->sectionSize(3));

    grid.setGroupColumn({});
    ui::BandedHeader* header = grid.header();
    const QSize before = header->sizeHint();
    QFont larger = grid.font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    grid.setFont(larger);
    // the widest title, measured again with the new font
    EXPECT_GT(header->sizeHint().width(), before.width() * 3 / 2);
    EXPECT_GT(header->sizeHint().height(), before.height());
}

using DataControlsTest = GridTest;

TEST_F(DataControlsTest, ControlsFollowTheCurrentRowAndWriteWhileEditing) {
    test_.exec("create table camara (codigo int, nome text);"
               "insert into camara values (1, 'CAMARA 01'), (2, 'CAMARA 02')");
    query_.setCachedUpdates(true);
    query_.open();
    db::Query camaras;
    camaras.setSql("select codigo, nome from camara order by codigo");
    camaras.open();

    ui::DbLineEdit quantidade;
    quantidade.setDataField(&query_, "QUANTIDADE");
    ui::DbCheckBox conferido;
    conferido.setDataField(&query_, "conferido");
    ui::DbLookupCombo camara;
    camara.setLookup(&camaras, "NOME", "NOME");
    camara.setDataField(&query_, "CAMARA");

    EXPECT_EQ(quantidade.text(), "1234,5");
    EXPECT_TRUE(quantidade.isReadOnly());
    EXPECT_FALSE(conferido.isChecked());
    EXPECT_FALSE(conferido.isEnabled());
    EXPECT_EQ(camara.currentText(), "CAMARA 02");

    query_.moveTo(1);
    EXPECT_EQ(quantidade.text(), "10");
    EXPECT_TRUE(conferido.isChecked());
    EXPECT_EQ(camara.currentText(), "CAMARA 01");

    query_.edit();
    EXPECT_FALSE(quantidade.isReadOnly());
    EXPECT_TRUE(conferido.isEnabled());
    quantidade.setText("1.500,5");
    quantidade.setModified(true);
    quantidade.commit();
    EXPECT_EQ(query_.fieldByName("QUANTIDADE").asFloat(), 1500.5);
    conferido.click();
    EXPECT_EQ(query_.fieldByName("CONFERIDO").asInteger(), 0);
    camara.setCurrentIndex(1);
    emit camara.activated(1);
    EXPECT_EQ(query_.fieldByName("CAMARA").asString(), "CAMARA 02");

    // Text the field cannot take is refused through the exception handler; the field keeps its value.
    quantidade.setText("dez");
    quantidade.setModified(true);
    emit quantidade.editingFinished();
    EXPECT_EQ(errors_, QStringList{"'dez' não é um valor numérico válido."});
    EXPECT_EQ(query_.fieldByName("QUANTIDADE").asFloat(), 1500.5);

    query_.cancel();
    EXPECT_EQ(quantidade.text(), "10");
    EXPECT_TRUE(quantidade.isReadOnly());

    // Unbound, the combo is a plain lookup selector.
    ui::DbLookupCombo selector;
    selector.setLookup(&camaras, "CODIGO", "NOME");
    EXPECT_TRUE(selector.setSelectedKey(2.0));
    EXPECT_EQ(selector.currentText(), "CAMARA 02");
    EXPECT_EQ(selector.selectedKey().toInt(), 2);
    EXPECT_FALSE(selector.setSelectedKey(7));
}

TEST_F(GridTest, OnDemandRowsComeAsTheViewScrollsAndCountsIncludeTheRest) {
    test_.exec("insert into estoque select g, 'Produto ' || g, 'CAMARA 0' || (g % 3), g, 0"
               "  from generate_series(6, 3000) g");
    query_.setFetchOnDemand(50, {"ID"});
    {
        // Qt's model tester fetches more itself while it checks a reset, and then reports the rows it
        // fetched as inserted during that reset: the signals are checked here instead.
        ui::GridModel model(&query_);
        query_.open();
        EXPECT_TRUE(model.canFetchMore({}));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.fetchMore({});
        ASSERT_EQ(inserted.count(), 1);
        EXPECT_EQ(inserted.at(0).at(1).toInt(), 50);
        EXPECT_EQ(inserted.at(0).at(2).toInt(), 1049);
        EXPECT_EQ(model.rowCount(), 1050);
        query_.close();
    }
    ui::Grid grid;
    grid.setQuery(&query_);
    std::vector<ui::GridColumn> cols = columns();
    cols[3].footer = ui::Summary::None; // a sum would need every row
    grid.setColumns(cols);
    grid.setFooterVisible(true);
    grid.resize(600, 400);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    query_.open();
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.model()->rowCount(), 50);
    EXPECT_EQ(grid.model()->footerText(0), "3000");

    // Scrolled to the bottom, the view asks for the next page.
    QTableView* table = grid.tableView();
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    EXPECT_EQ(grid.model()->rowCount(), 1050);
    EXPECT_EQ(grid.model()->data(grid.model()->index(1049, 1)).toString(), "Produto 1050");
    EXPECT_EQ(query_.recNo(), 0);

    // Grouping and a sum need every row: fetched at once, and again after each opening.
    grid.setGroupColumn("CAMARA");
    EXPECT_EQ(query_.recordCount(), 3000);
    query_.close();
    query_.open();
    EXPECT_EQ(query_.recordCount(), 3000);
    grid.setGroupColumn({});
    query_.close();
    query_.open();
    EXPECT_EQ(query_.recordCount(), 50);
    grid.setColumns(columns());
    EXPECT_EQ(query_.recordCount(), 3000);
    EXPECT_EQ(grid.model()->rowCount(), 3000);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}
