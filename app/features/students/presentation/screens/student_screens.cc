/*
 * Registers a factory for each of two student routes; a factory builds a new screen on every call
 * and hands its ownership to a WidgetPageView.
 */
#include "features/students/presentation/screens/student_screens.h"

#include "app/routing/app_router.h"
#include "features/students/presentation/screens/import_students_screen.h"
#include "features/students/presentation/screens/students_screen.h"

namespace klemvora {

void registerStudentScreens(Screens& screens) {
  screens.pages[routes::kStudents] = [](const Page& page, ScreenContext context) -> std::unique_ptr<PageView> {
    // The route match is read here for studentId; the import factory leaves its Page parameter
    // unnamed.
    return std::make_unique<WidgetPageView>(
        std::make_unique<StudentsScreen>(context, page.match.queryParameter("studentId")));
  };
  screens.pages[routes::kImportStudents] = [](const Page&, ScreenContext context) -> std::unique_ptr<PageView> {
    return std::make_unique<WidgetPageView>(std::make_unique<ImportStudentsScreen>(context));
  };
}

}  // namespace klemvora
