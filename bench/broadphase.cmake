# Benchmark of the trigger broadphase against Bullet's btDbvtBroadphase on the same boxes.
# Only this program links Bullet.
find_package(benchmark REQUIRED)
find_package(Bullet REQUIRED)
# Debian's BulletConfig names its folders relative to BULLET_ROOT_DIR.
function(cityline_bullet_paths out)
  set(paths "")
  foreach(dir ${ARGN})
    if(IS_ABSOLUTE ${dir})
      list(APPEND paths ${dir})
    else()
      list(APPEND paths ${BULLET_ROOT_DIR}/${dir})
    endif()
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()
cityline_bullet_paths(CITYLINE_BULLET_INCLUDE_DIRS ${BULLET_INCLUDE_DIRS})
cityline_bullet_paths(CITYLINE_BULLET_LIBRARY_DIRS ${BULLET_LIBRARY_DIRS})

add_executable(broadphase_bench ${CMAKE_CURRENT_LIST_DIR}/broadphase_bench.cpp)
target_include_directories(broadphase_bench SYSTEM PRIVATE ${CITYLINE_BULLET_INCLUDE_DIRS})
target_link_directories(broadphase_bench PRIVATE ${CITYLINE_BULLET_LIBRARY_DIRS})
target_link_libraries(broadphase_bench PRIVATE cityline_engine benchmark::benchmark ${BULLET_LIBRARIES})
