#pragma once
// @short SQL scripts cut into their statements.

#include <QString>
#include <QStringList>

// A script cut into its statements at each ";" outside quoted text and comments.
// Line comments ("-- ", "#") are dropped, block comments kept; empty statements are skipped.
QStringList dividirScript(const QString& script);
