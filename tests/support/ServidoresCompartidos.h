#pragma once
// @short Servers shared by the cases of one test program, each case run as a process of its own.
//
// CTest runs every case alone and names it in its result; the MariaDB and Dovecot servers
// are started by the first case that needs them and left for the next, in a folder that
// CTest hands over (VELMORAN_SERVIDORES_PRUEBA) and that tests/servidores.sh empties before
// and after the program's cases. Run by hand, a test program starts and stops its own.

#include <QMap>
#include <QString>

namespace ServidoresCompartidos {

// The folder of this server ("mariadb", "dovecot") for the program's cases, or empty when
// the program has servers of its own.
QString carpeta(const QString& servidor);
// What the case that started a server wrote of it (its ports); empty when none runs yet.
QMap<QString, qint64> leerEstado(const QString& carpeta);
// Written last, once the server answers.
void escribirEstado(const QString& carpeta, const QMap<QString, qint64>& estado);

} // namespace ServidoresCompartidos
