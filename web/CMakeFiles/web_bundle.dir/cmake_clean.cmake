file(REMOVE_RECURSE
  "../app/web/app.js"
  "../app/web/index.html"
  "CMakeFiles/web_bundle"
)

# Per-language clean rules from dependency scanning.
foreach(lang )
  include(CMakeFiles/web_bundle.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
