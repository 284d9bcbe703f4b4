#pragma once
// @short Facts about the program itself.

#include <QString>

inline const QString nombrePrograma = QStringLiteral("Velmoran");
inline const QString versionPrograma = QStringLiteral(VELMORAN_VERSION);
// The program's web site, shown by the About window and the new-mail notice.
inline const QString direccionWeb = QStringLiteral("https://velmoran.example.org");
