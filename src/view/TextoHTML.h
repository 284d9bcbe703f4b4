#pragma once
// @short An HTML body as readable plain text: markup dropped, nothing fetched.

#include <QString>

// Tags are removed (line breaks kept where blocks and rows end), scripts, styles and
// comments dropped, character references decoded and white space folded as a browser
// would. Never loads anything: images, styles and links stay words or nothing.
// Linear in the length of the text.
QString textoDeHTML(const QString& html);
