// The model over the real container: the factory's live builder in fixture mode (an in-memory
// database and secret store), the container's callbacks reaching the model, and a library change
// that re-reads the real library.
#include "AppModelFixture.hpp"
#include "app/model/ContainerServices.hpp"
#include "app/model/RealLibrary.hpp"
#include "app/services/AppServices.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "support/ServicesTestSupport.hpp"

using namespace pellora;
using namespace pellora::app;
using namespace pellora::test;

namespace {

struct ContainerServicesTest : AppModelFixture {
    ServicesSandbox sandbox;
};

}  // namespace

TEST_F(ContainerServicesTest, TheFactoryBuildsTheModelOverTheContainerAndItsLibrary) {
    arguments = {"-tmdbFixtures", "YES"};
    auto built = makeAppModel(environment(), [this](ContainerOptions options) {
        return buildLiveLibrary(std::move(options), scheduler, nullptr);
    });
    ASSERT_NE(built->services(), nullptr);
    EXPECT_FALSE(built->toast().has_value());
    ASSERT_NE(dynamic_cast<RealLibrary*>(built->source().get()), nullptr);
    auto* bridge = dynamic_cast<ContainerModelServices*>(built->services().get());
    ASSERT_NE(bridge, nullptr);
    const std::shared_ptr<AppServices> container = bridge->container();
    EXPECT_TRUE(container->usesTMDBFixtures());
    EXPECT_FALSE(container->isDemo());
    // Fixture mode never opens the default database file.
    EXPECT_FALSE(std::filesystem::exists(core::AppDatabase::defaultLocation()));

    // The container's notices reach the model.
    container->announce(QStringLiteral("Couldn't load your indexers"), QStringLiteral("The database is busy."),
                        QStringLiteral("exclamationmark.triangle"));
    ASSERT_TRUE(built->toast().has_value());
    EXPECT_EQ(built->toast()->title, QStringLiteral("Couldn't load your indexers"));

    // A library change re-reads the real library.
    const core::Title title = core::Title::make(
        {.id = base::Uuid::random(), .kind = core::TitleKind::movie, .tmdbId = 603, .title = "Harbor Lights"});
    runOnMain(container->library()->add(title, {}));
    container->noteLibraryChanged();
    ASSERT_TRUE(pumpUntil([&] { return built->didLoadActivity() && built->titlesRevision() == 1; }));
    ASSERT_EQ(built->titles().size(), 1u);
    EXPECT_EQ(built->titles()[0].id, uuidText(title.id));
    EXPECT_EQ(container->libraryRevision(), 1);

    // Play goes to the container, which reports a title the library lacks on the model.
    built->dismissToast();
    built->playItem(poster(uuidText(base::Uuid::random()), "Gone", ui::Availability::missing));
    ASSERT_TRUE(pumpUntil([&] { return built->toast().has_value(); }));
    EXPECT_EQ(built->toast()->systemImage, QStringLiteral("exclamationmark.triangle"));

    // Once the model is gone the callbacks do nothing.
    built.reset();
    container->announce(QStringLiteral("x"), std::nullopt, QStringLiteral("y"));
    container->noteLibraryChanged();
    settle();
}
