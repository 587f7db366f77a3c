// Encrypting and decrypting a 5 MB grade file in place: our code against gpg with the same
// key (fixture MUE), CAST5, no compression, armoured output. gpg cannot work in place, so its
// runs write a second file and rename it over the first, which is what in-place work means.
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"

#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Passphrase of the fixture secret key, given to gpg in loopback mode and to DecryptPGPDatei.
const QString kPass = QStringLiteral("Zensur-Test 1");
// 5 MiB, 5,242,880 bytes; a multiple of 4, so the fill loop in setUp writes whole 32-bit words and
// never past the end.
constexpr int kSize = 5 * 1024 * 1024;

// One instance, reached through env, is shared by all four benchmarks; its QTemporaryDir removes
// the work folder, the gpg home inside it included, when env is deleted at the end of main. The
// two protected arrays let every decryption iteration start from the same ciphertext.
struct Env {
    QTemporaryDir work{QDir::tempPath() + QStringLiteral("/wlq-bench-XXXXXX")};
    QString home, pkr, skr, plainFile, plain, ours, theirs;
    QByteArray plainBytes, oursProtected, gpgProtected;
};
// Null until setUp, and every function below dereferences it, so setUp must run before any
// benchmark.
Env* env = nullptr;

// Ends the run with exit code 1; used where a failed setup would make every timing meaningless.
[[noreturn]] void die(const char* what)
{
    std::fprintf(stderr, "bench_pgp: %s\n", what);
    std::exit(1);
}

// Runs gpg on the private home with batch options and the passphrase in loopback mode so no
// pinentry prompt can block; returns gpg's exit code, or -1 if it did not exit normally, and ends
// the run if gpg does not start within 10 s.
int gpg(const QStringList& args)
{
    QStringList all = {QStringLiteral("--homedir"), env->home, QStringLiteral("--batch"), QStringLiteral("--no-tty"),
                       QStringLiteral("--yes"), QStringLiteral("--pinentry-mode"), QStringLiteral("loopback"),
                       QStringLiteral("--passphrase"), kPass};
    QProcess p;
    p.start(QStringLiteral("gpg"), all + args);
    if (!p.waitForStarted(10000))
        die("gpg cannot be started");
    p.waitForFinished(120000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // Truncate keeps no tail of an older, longer content; a short write ends the whole run.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        die("cannot write a file");
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // An unreadable file gives an empty array, which never equals the 5 MiB plaintext, so the
    // content checks report it.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void setUp()
{
    env = new Env;
    const QString d = env->work.path();
    env->home = d + QStringLiteral("/gnupg");
    QDir().mkpath(env->home);
    // Restricts the gpg home to its owner, as gpg expects of that folder.
    QFile::setPermissions(env->home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env->pkr = d + QStringLiteral("/MUE.pkr");
    env->skr = d + QStringLiteral("/MUE.skr");
    QFile::copy(QStringLiteral(WLQ_SOURCE_DIR "/tests/core/protect/pgp/MUE.pkr"), env->pkr);
    QFile::copy(QStringLiteral(WLQ_SOURCE_DIR "/tests/core/protect/pgp/MUE.skr"), env->skr);
    // Importing the secret keyring gives gpg the key it encrypts to with "-r MUE" and decrypts
    // with.
    if (gpg({QStringLiteral("--import"), env->skr}) != 0)
        die("gpg does not import the fixture key");
    env->plainBytes.resize(kSize);
    // Fixed seed, so both tools and every run work on the same plaintext.
    QRandomGenerator gen(42);
    for (qsizetype i = 0; i < kSize; i += 4) {
        const quint32 v = gen.generate();
        std::memcpy(env->plainBytes.data() + i, &v, 4);
    }
    env->ours = d + QStringLiteral("/ours.rzt");
    env->theirs = d + QStringLiteral("/gpg.rzt");
    writeAll(env->ours, env->plainBytes);
    // Input and output are the same path: the in-place encryption being measured.
    if (!wlq::EncryptPGPDatei(env->ours, env->ours, env->pkr))
        die("our encryption failed");
    env->oursProtected = readAll(env->ours);
    writeAll(env->theirs, env->plainBytes);
    // "--trust-model always" lets batch mode encrypt to the freshly imported key without a trust
    // check; CAST5, "-z 0" and "-a" match the settings compared with.
    if (gpg({QStringLiteral("--trust-model"), QStringLiteral("always"), QStringLiteral("--cipher-algo"), QStringLiteral("CAST5"),
             QStringLiteral("-z"), QStringLiteral("0"), QStringLiteral("-a"), QStringLiteral("-r"), QStringLiteral("MUE"),
             QStringLiteral("-o"), env->theirs + QStringLiteral(".new"), QStringLiteral("-e"), env->theirs}) != 0)
        die("gpg encryption failed");
    // The ciphertext is only in the ".new" file; each decryption iteration writes it back over the
    // plain file first.
    env->gpgProtected = readAll(env->theirs + QStringLiteral(".new"));
}

void BM_Ours_EncryptInPlace(benchmark::State& state)
{
    for (auto _ : state) {
        // Restoring the input is paused out of the timing, so each iteration times one encryption
        // of fresh plaintext rather than of the previous ciphertext.
        state.PauseTiming();
        writeAll(env->ours, env->plainBytes);
        state.ResumeTiming();
        if (!wlq::EncryptPGPDatei(env->ours, env->ours, env->pkr))
            state.SkipWithError("encryption failed");
    }
    // Reports throughput: for example 10 iterations give 52,428,800 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_Ours_DecryptInPlace(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        writeAll(env->ours, env->oursProtected);
        state.ResumeTiming();
        if (!wlq::DecryptPGPDatei(env->ours, env->ours, env->skr, kPass))
            state.SkipWithError("decryption failed");
    }
    // Only the last iteration's output is checked, after the timed loop.
    if (readAll(env->ours) != env->plainBytes) // the loop is over: not timed
        state.SkipWithError("decrypted content differs");
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_Gpg_EncryptInPlace(benchmark::State& state)
{
    const QString tmp = env->theirs + QStringLiteral(".new");
    // gpg's process start-up and the rename over the original both fall inside the timed region,
    // as they are part of its in-place work.
    for (auto _ : state) {
        state.PauseTiming();
        writeAll(env->theirs, env->plainBytes);
        state.ResumeTiming();
        if (gpg({QStringLiteral("--trust-model"), QStringLiteral("always"), QStringLiteral("--cipher-algo"),
                 QStringLiteral("CAST5"), QStringLiteral("-z"), QStringLiteral("0"), QStringLiteral("-a"),
                 QStringLiteral("-r"), QStringLiteral("MUE"), QStringLiteral("-o"), tmp, QStringLiteral("-e"), env->theirs}) != 0
            || std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(env->theirs).constData()) != 0)
            state.SkipWithError("gpg encryption failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_Gpg_DecryptInPlace(benchmark::State& state)
{
    const QString tmp = env->theirs + QStringLiteral(".new");
    for (auto _ : state) {
        state.PauseTiming();
        writeAll(env->theirs, env->gpgProtected);
        state.ResumeTiming();
        // Decryption needs no recipient or trust model; key and passphrase come from the common
        // options in gpg().
        if (gpg({QStringLiteral("-o"), tmp, QStringLiteral("-d"), env->theirs}) != 0
            || std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(env->theirs).constData()) != 0)
            state.SkipWithError("gpg decryption failed");
    }
    if (readAll(env->theirs) != env->plainBytes)
        state.SkipWithError("gpg's decrypted content differs");
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

// Wall-clock time is used because gpg's work runs in a child process, whose CPU time would not be
// counted for this process.
BENCHMARK(BM_Ours_EncryptInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gpg_EncryptInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_DecryptInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gpg_DecryptInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Offscreen lets QGuiApplication start without a display unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    wlq::ScriptedDialogResponder dialogs; // a failure dialog ends the run instead of waiting
    benchmark::Initialize(&argc, argv);
    setUp();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stops the gpg-agent that gpg started for this home before the folder is removed with env.
    QProcess::execute(QStringLiteral("gpgconf"), {QStringLiteral("--homedir"), env->home, QStringLiteral("--kill"),
                                                  QStringLiteral("gpg-agent")});
    delete env;
    return 0;
}
