// wlq-inicrypt: developer tool for the program's encrypted INI files and the string
// cipher, with the keys of the key configuration in force (keyconfig.h). It never prints
// a key.
//   wlq-inicrypt dec FILE        plain INI text of an encrypted INI file to stdout
//   wlq-inicrypt enc PLAIN OUT   encrypted INI file OUT from the plain INI text in PLAIN
//   wlq-inicrypt str TEXT...     string-cipher text of each TEXT, one line each
//   wlq-inicrypt unstr CIPHER... plain text of each string-cipher text, one line each
#include "core/config/aescrypt.h"
#include "core/config/inifile.h"
#include "core/config/keyconfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("Aufruf:\n"
               "  wlq-inicrypt dec DATEI        Klartext einer verschlüsselten INI-Datei ausgeben\n"
               "  wlq-inicrypt enc KLARTEXT AUS verschlüsselte INI-Datei AUS aus KLARTEXT schreiben\n"
               "  wlq-inicrypt str TEXT...      jeden TEXT mit dem String-Verfahren verschlüsseln\n"
               "  wlq-inicrypt unstr CHIFFRAT...  jedes CHIFFRAT mit dem String-Verfahren entschlüsseln\n",
               stderr);
    return 2;
}

void out(const QString& s)
{
    const QByteArray b = s.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
}

void err(const QString& s)
{
    const QByteArray b = (s + QLatin1Char('\n')).toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString cmd = args[0];
    try {
        if (cmd == QLatin1String("dec") && args.size() == 2) {
            if (!QFile::exists(args[1])) {
                err(QStringLiteral("Datei fehlt: %1").arg(args[1]));
                return 1;
            }
            out(wlq::ReadEncryptedIniText(args[1], wlq::GetIniSchluessel()));
            return 0;
        }
        if (cmd == QLatin1String("enc") && args.size() == 3) {
            QFile in(args[1]);
            if (!in.open(QIODevice::ReadOnly)) {
                err(QStringLiteral("%1: %2").arg(args[1], in.errorString()));
                return 1;
            }
            QByteArray bytes = in.readAll();
            if (bytes.startsWith("\xEF\xBB\xBF"))
                bytes.remove(0, 3);
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString text = decoder.decode(bytes);
            if (decoder.hasError()) {
                err(QStringLiteral("%1: kein UTF-8-Text").arg(args[1]));
                return 1;
            }
            // Through the parser, so the file holds exactly what the program would write.
            wlq::WriteEncryptedIniText(args[2], wlq::GetIniSchluessel(),
                                       wlq::IniDocument::fromText(text).toText());
            return 0;
        }
        if ((cmd == QLatin1String("str") || cmd == QLatin1String("unstr")) && args.size() >= 2) {
            // One line per argument, so fixtures need one start of the tool only.
            QString lines;
            for (const QString& a : args.mid(1))
                lines += (cmd == QLatin1String("str") ? wlq::EncryptString(a) : wlq::DecryptString(a)) + QLatin1Char('\n');
            out(lines);
            return 0;
        }
    } catch (const wlq::IniError& e) {
        err(e.text());
        return 1;
    } catch (const wlq::CryptError& e) {
        err(e.text());
        return 1;
    } catch (const wlq::KeyConfigError& e) {
        err(e.text());
        return 1;
    }
    return usage();
}
