# The logic libraries call the platform layer (platform/*.h) and each program chooses the
# backend that answers: orvik_use_platform(program backend...). A logic library links the
# choice of whichever program links it, read from that program's property, so the
# backend comes after the logic on every link line and no logic library names a backend.
function(orvik_use_platform target)
  set_property(TARGET ${target} APPEND PROPERTY ORVIK_PLATFORM_BACKEND ${ARGN})
endfunction()

function(orvik_calls_platform library)
  target_link_libraries(${library} INTERFACE "$<TARGET_PROPERTY:ORVIK_PLATFORM_BACKEND>")
endfunction()
