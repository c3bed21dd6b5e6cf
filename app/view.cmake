# The render view: navigation from keys, mouse buttons and the wheel (headless, in
# HalvixRenderView and its pure steps) and the wx panel that shows frames and forwards events.
# Included from app/CMakeLists.txt; paths are relative to app/.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)

add_library(app_view STATIC
  src/view/NavigationStep.cpp
  src/view/ZoomStep.cpp
  src/view/DateTimeReport.cpp
  src/view/HalvixRenderView.cpp
  src/view/HalvixRendererPort.cpp
  src/view/RenderViewPanel.cpp
)
target_include_directories(app_view PUBLIC include)
target_include_directories(app_view SYSTEM PUBLIC ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(app_view PUBLIC ${wxWidgets_DEFINITIONS})
target_compile_options(app_view PUBLIC ${wxWidgets_CXX_FLAGS})
target_link_libraries(app_view PUBLIC app_core engine link platform ${wxWidgets_LIBRARIES})
ostrel_warnings(app_view)
