/*
 * Fills the benchmark's database with one warehouse and one inventory of it, using set-based
 * inserts that run from parent rows to child rows. Keys are computed from the warehouse and
 * inventory numbers, so later statements can work out the ids they refer to, and calls with
 * different numbers keep apart while each range has room. The counts are selected from the boxes
 * inserted just before them. The release row comes last, once everything it concerns is in place.
 */
#pragma once

// A large inventory counted by address, made in the benchmark's database.

#include "tests/support/TestDatabase.h"

#include <string>

namespace bench_support {

constexpr int kCamaras = 20;
// Must stay below 100, since an address id gives each chamber a block of 100.
constexpr int kEnderecosPorCamara = 50;

// Inventory `id` in warehouse `almox`, counted by address and pallet, with `caixas` boxes spread
// over 20 chambers of 50 addresses (a pallet per address), every box counted in count 1 where the
// stock has it but one box in a hundred, which is counted at the next address.
inline void criaInventario(testing_support::TestDatabase& banco, int id, int almox, int caixas) {
    const std::string a = std::to_string(almox), i = std::to_string(id), n = std::to_string(caixas);
    // Warehouse 3 gets chambers 3001 to 3020 and addresses 300101 (chamber 1, address 1) to 302050
    // (chamber 20, address 50).
    const std::string base = std::to_string(almox * 1000);        // chambers
    const std::string enderecos = std::to_string(almox * 100000); // addresses
    banco.exec("insert into vorna_mat.almoxarifado (codigo_almoxarifado, nome, codigo_empresa) values (" + a +
               ", 'BENCH " + a + "', 1)");
    banco.exec("insert into vorna_mat.camara (id_camara, codigo_almoxarifado, codigo_camara, descricao) "
               "select " +
               base + " + c, " + a + ", c, 'CAMARA ' || c from generate_series(1, " +
               std::to_string(kCamaras) + ") c");
    banco.exec("insert into vorna_mat.endereco_almoxarifado (id_endereco_almoxarifado, codigo_almoxarifado, "
               "id_camara, busca, descricao) select " +
               enderecos + " + c * 100 + e, " + a + ", " + base + " + c, " + enderecos +
               " + c * 100 + e, 'C' || c || ' E' || e from generate_series(1, " + std::to_string(kCamaras) +
               ") c, generate_series(1, " + std::to_string(kEnderecosPorCamara) + ") e");
    banco.exec(
        "insert into vorna_pcp.inventario (id_inventario, data, codigo_almoxarifado, situacao, custo_medio, "
        "tipo_operacao, codigo_operacao) values (" +
        i + ", current_date, " + a + ", 1, 0, 'I', 4)");
    // Puts all 1,000 addresses of the warehouse in the inventory. Inventory 7 gets ids 70001 to
    // 71000.
    banco.exec("insert into vorna_pcp.inventario_endereco (id_inventario_endereco, id_inventario, "
               "codigo_almoxarifado, id_endereco_almoxarifado) select " +
               i + " * 10000 + row_number() over (), " + i + ", " + a +
               ", id_endereco_almoxarifado from vorna_mat.endereco_almoxarifado where "
               "codigo_almoxarifado = " +
               a);
    // Four products, matching the g % 4 + 1 given to the boxes below.
    banco.exec(
        "insert into vorna_pcp.inventario_produto (id_inventario_produto, id_inventario, sequencial_produto) "
        "select " +
        i + " * 100 + p, " + i + ", p from generate_series(1, 4) p");
    // Box ids start at warehouse * 1,000,000, computed in 64 bits. Fewer than 1,000,000 boxes keep
    // clear of the next warehouse's range.
    const std::string caixa = std::to_string(std::stoll(enderecos) * 10);
    // Box g goes to chamber g % 20 + 1 and address g / 20 % 50 + 1, so the places repeat every
    // 1,000 boxes. In warehouse 3, box 45 is product 2, in chamber 6, address 3, which is id
    // 300603, and weighs 23. The pallet takes the same id as the address.
    banco.exec(
        "insert into vorna_pcp.lote_entrada (id_lote_entrada, sequencial_produto, codigo_almoxarifado, "
        "id_endereco_almoxarifado, id_pallet, peso, numero_caixa) select " +
        caixa + " + g, g % 4 + 1, " + a + ", " + enderecos + " + (g % " + std::to_string(kCamaras) +
        " + 1) * 100 + (g / " + std::to_string(kCamaras) + ") % " + std::to_string(kEnderecosPorCamara) +
        " + 1, " + enderecos + " + (g % " + std::to_string(kCamaras) + " + 1) * 100 + (g / " +
        std::to_string(kCamaras) + ") % " + std::to_string(kEnderecosPorCamara) +
        " + 1, 20 + g % 7, g from generate_series(1, " + n + ") g");
    // Box ids end in the same two digits as g. Those ending in 00 are counted one address further
    // on, as box 100 of warehouse 3, stocked at 300106 and counted at 300107; those ending in 01
    // get no count row. Boxes ending in 00 never sit at a chamber's address 50, so the next
    // address always exists.
    banco.exec(
        "insert into vorna_pcp.inventario_contagem (id_inventario_contagem, id_inventario_produto, "
        "numero_contagem, id_lote_entrada, id_endereco_almoxarifado, id_pallet) select le.id_lote_entrada, " +
        i +
        " * 100 + le.sequencial_produto, 1, le.id_lote_entrada, case when le.id_lote_entrada % 100 = 0 "
        "then e2.id_endereco_almoxarifado else le.id_endereco_almoxarifado end, le.id_pallet "
        "from vorna_pcp.lote_entrada le left join vorna_mat.endereco_almoxarifado e2 on "
        "e2.id_endereco_almoxarifado = le.id_endereco_almoxarifado + 1 where le.codigo_almoxarifado = " +
        a + " and le.id_lote_entrada % 100 <> 1");
    // Refreshes the planner's statistics after the bulk inserts and before the release sets off
    // work on these tables.
    banco.exec("analyze");
    // count 1 released: its working table is generated as the release is committed
    banco.exec(
        "insert into vorna_pcp.controle_contagem_inventario (id_controle_contagem_inventari, id_inventario, "
        "numero_contagem_liberada) values (" +
        i + ", " + i + ", 1)");
}

} // namespace bench_support
