#include "startup/updatechecker.h"

#include "shelltest.h"

#include <QSettings>
#include <QTemporaryDir>

namespace {

struct ReplyCase {
    const char* body;
    const char* version;  // empty: no version
};

// A settings file holding the given keys.
QString settingsWith(const QTemporaryDir& dir, const QList<std::pair<QString, QVariant>>& values)
{
    const QString path = dir.filePath(QStringLiteral("TavloGuitar.ini"));
    QFile::remove(path);
    QSettings settings(path, QSettings::IniFormat);
    for (const auto& [key, value] : values)
        settings.setValue(key, value);
    settings.sync();
    return path;
}

}  // namespace

TEST(UpdateReply, FindsThePlatformVersionInEachFormat)
{
    const ReplyCase cases[] = {
        // Plain text: trimmed, one optional leading v of either case.
        {"1.6.0", "1.6.0"},
        {" v1.6.0 \n", "1.6.0"},
        {"V1.6.0", "1.6.0"},
        {"1.6", ""},
        {"1.6.0.1", ""},
        {"", ""},
        {"1.6.0 beta", ""},
        {"vv1.6.0", ""},
        // A segment beyond the int range is no version rather than a cut one.
        {"1.99999999999999999999.0", ""},
        // XML: only "version" inside the platform element counts, names with case.
        {"<r><windows><version> 1.7.0 </version></windows></r>", "1.7.0"},
        {"<r><mac><version>1.7.0</version></mac></r>", ""},
        {"<r><Windows><version>1.7.0</version></Windows></r>", ""},
        {"<r><windows/><version>1.7.0</version></r>", ""},
        {"<r><mac><version>9.0.0</version></mac><windows><version>1.7.1</version></windows></r>", "1.7.1"},
        {"<r><windows><version>soon</version><version>1.7.2</version></windows></r>", "1.7.2"},
        // JSON: windows, latest_windows, versions.windows, then version.
        {R"({"latest_windows":"2.0.0","version":"1.0.0"})", "2.0.0"},
        {R"({"windows":{"version":"V1.5.13"}})", "1.5.13"},
        {R"({"windows":5,"version":"1.6.0"})", "1.6.0"},
        {R"({"versions":{"windows":"1.8.0"}})", "1.8.0"},
        {R"({"versions":"1.8.0"})", ""},
        {R"({"windows":"1.9.0","latest_windows":"2.0.0"})", "1.9.0"},
        {R"({"mac":"3.0.0"})", ""},
        {R"(["1.6.0"])", ""},
        {R"("1.6.0")", ""},  // a JSON string is no object
        {"{\"version\": \"1.6.0\"", ""},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.body);
        const QVersionNumber version = tavlo::parseUpdateReply(QByteArray(c.body));
        EXPECT_EQ(version.toString(), QString::fromLatin1(c.version));
    }
}

TEST(UpdateReply, VersionsCompareAsNumbers)
{
    struct Case {
        const char* version;
        bool newer;
    };
    const Case cases[] = {
        {"1.10.0", true}, {"1.5.13", true}, {"2.0.0", true},
        {"1.5.12", false},  // the running version is up to date
        {"1.5.9", false},   {"0.99.99", false},
    };
    EXPECT_EQ(tavlo::runningVersion().toString(), QStringLiteral("1.5.12"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(tavlo::isNewerThanRunning(tavlo::versionFromText(QString::fromLatin1(c.version))), c.newer);
    }
    EXPECT_FALSE(tavlo::isNewerThanRunning(QVersionNumber()));
}

TEST(UpdateReply, RequestUrlIsBuiltFromTheHostSettings)
{
    tavlo::test::application();
    QTemporaryDir dir;
    struct Case {
        QList<std::pair<QString, QVariant>> values;
        QString url;  // empty: refused
    };
    const QString host = QStringLiteral("Updates/Host");
    const QString port = QStringLiteral("Updates/Port");
    const Case cases[] = {
        {{{host, QStringLiteral("localhost")}, {port, 8443}}, QStringLiteral("https://localhost:8443/version.php")},
        {{{host, QStringLiteral("127.0.0.1")}, {port, 443}}, QStringLiteral("https://127.0.0.1/version.php")},
        {{{host, QStringLiteral("Updates.Example.org")}}, QStringLiteral("https://updates.example.org/version.php")},
        // Ports are kept to 1..65535; a text that is no number gives 443.
        {{{host, QStringLiteral("localhost")}, {port, 0}}, QStringLiteral("https://localhost:1/version.php")},
        {{{host, QStringLiteral("localhost")}, {port, 70000}}, QStringLiteral("https://localhost:65535/version.php")},
        {{{host, QStringLiteral("localhost")}, {port, QStringLiteral("x")}}, QStringLiteral("https://localhost/version.php")},
        // A host text must not change the path, query, fragment or credentials.
        {{{host, QStringLiteral("evil.example/x?")}}, QString()},
        {{{host, QStringLiteral("user@localhost")}}, QString()},
        {{{host, QStringLiteral("local host")}}, QString()},
        {{{host, QStringLiteral("localhost#a")}}, QString()},
        {{{host, QStringLiteral("localhost:99")}}, QString()},
        {{{host, QString()}}, QString()},
        // No key: the built-in host.
        {{}, QStringLiteral("https://") + tavlo::builtInUpdateHost() + QStringLiteral("/version.php")},
    };
    for (const Case& c : cases) {
        const QString path = settingsWith(dir, c.values);
        const QUrl url = tavlo::updateRequestUrl(path);
        SCOPED_TRACE(c.values.isEmpty() ? std::string("no key") : c.values[0].second.toString().toStdString());
        if (c.url.isEmpty()) {
            EXPECT_FALSE(url.isValid()) << url.toString().toStdString();
        } else {
            EXPECT_TRUE(url.isValid());
            EXPECT_EQ(url.toString(), c.url);
        }
    }
    EXPECT_FALSE(tavlo::builtInUpdateHost().isEmpty());
}

TEST(UpdateReply, WebsiteSettingMustBeAPlainHttpsUrl)
{
    tavlo::test::application();
    QTemporaryDir dir;
    const QString key = QStringLiteral("Updates/Website");
    const QUrl builtIn = tavlo::builtInWebsiteUrl();
    ASSERT_EQ(builtIn.scheme(), QStringLiteral("https"));
    struct Case {
        QString stored;
        QUrl expected;
    };
    const Case cases[] = {
        {QStringLiteral("https://example.org/download"), QUrl(QStringLiteral("https://example.org/download"))},
        {QStringLiteral("http://example.org/"), builtIn},
        {QStringLiteral("https://user:secret@example.org/"), builtIn},
        {QStringLiteral("file:///etc/passwd"), builtIn},
        {QStringLiteral("javascript:alert(1)"), builtIn},
        {QStringLiteral("https:///nohost"), builtIn},
        {QStringLiteral("not a url"), builtIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(tavlo::updateWebsiteUrl(settingsWith(dir, {{key, c.stored}})), c.expected);
    }
    EXPECT_EQ(tavlo::updateWebsiteUrl(settingsWith(dir, {})), builtIn);
}
