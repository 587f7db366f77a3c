#pragma once
// Qt's own messages (qWarning and the like, as Qt's classes print them on standard error)
// while an object of this class lives: kept for the test, and passed on as before.
//
//   wlqtest::QtMeldungen meldungen;
//   ... typing into a grid ...
//   EXPECT_TRUE(meldungen.mit(QStringLiteral("does not belong to this view")).isEmpty());
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

namespace wlqtest {

class QtMeldungen {
public:
    QtMeldungen()
    {
        instanz() = this;
        vorher_ = qInstallMessageHandler(&QtMeldungen::annehmen);
    }
    ~QtMeldungen()
    {
        qInstallMessageHandler(vorher_);
        QMutexLocker lock(&mutex());
        instanz() = nullptr;
    }
    QtMeldungen(const QtMeldungen&) = delete;
    QtMeldungen& operator=(const QtMeldungen&) = delete;

    // Every message so far, in order.
    QStringList alle() const
    {
        QMutexLocker lock(&mutex());
        return texte_;
    }
    // The messages that contain `teil`.
    QStringList mit(const QString& teil) const { return alle().filter(teil); }
    void leeren()
    {
        QMutexLocker lock(&mutex());
        texte_.clear();
    }

private:
    static QtMeldungen*& instanz()
    {
        static QtMeldungen* i = nullptr;
        return i;
    }
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static void annehmen(QtMsgType typ, const QMessageLogContext& kontext, const QString& text)
    {
        QtMessageHandler weiter = nullptr;
        {
            QMutexLocker lock(&mutex());
            if (QtMeldungen* i = instanz()) {
                i->texte_ << text;
                weiter = i->vorher_;
            }
        }
        if (weiter)
            weiter(typ, kontext, text);
    }

    QStringList texte_;
    QtMessageHandler vorher_ = nullptr;
};

} // namespace wlqtest
