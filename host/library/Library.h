#pragma once

#include <QDateTime>

#include <functional>

struct pg_conn;

// The library's life: start-up when loaded, DBSync, Ex_F_Inventario and LibExit as the host calls them.
namespace library {

enum class Stage { Unloaded, Loaded, Synchronised, Released };
Stage stage();

// Creates the application object when the host has none, then the global objects in order.
void Startup();
void DBSync(pg_conn* handle);
void Ex_F_Inventario(bool modal);
void LibExit();

// The workstation's clock (replaceable for tests).
void setLocalClock(std::function<QDateTime()> clock);

} // namespace library
