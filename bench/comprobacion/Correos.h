#pragma once
// @short The mail of the check benchmark: realistic messages, and the data set that catches or trusts some of them.

#include <QByteArray>
#include <QString>

namespace Correos {

// What decides a message's verdict against the fixture database.
enum class Clase { RemitenteConfianza, AsuntoConfianza, SpamIP, SpamDesde, SpamAsunto, SpamContenido, Normal };

// Message number (1..N) -> its class. The first 200 messages of a mailbox have the
// same mix as the first 2,000.
Clase clase(int numero);

// Message number (1..N) -> its bytes: 2 KB to 200 KB, several Received lines, encoded
// subjects and names, one in five multipart with attachments.
QByteArray mensaje(int numero);

// The values the fixture database holds for the kinds of messages above.
QString remitenteConfianza(int j);
QString asuntoConfianza(int j);
QString ipSpam(int j);
QString remitenteSpam(int j);
QString asuntoSpam(int j);
QString palabraNoExacta(int j);

}
