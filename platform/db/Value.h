#pragma once

#include "platform/db/Connection.h"

#include <QVariant>

namespace db {

enum class FieldType { Unknown, String, Integer, LargeInt, Float, Boolean, Date, DateTime, Blob, Memo };

FieldType fieldTypeFromOid(unsigned oid);

// Reads a value sent by the server in text form.
QVariant valueFromText(FieldType type, const char* data, int length);

// Value as it travels to the server. Null, invalid and empty text travel as NULL.
BoundValue boundValue(const QVariant& value);

// Text of a value as the screens compare and show it plainly (Null is "").
QString valueText(const QVariant& value);

bool isNullValue(const QVariant& value);

} // namespace db
