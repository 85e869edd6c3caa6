# Runs velto-content the way scripts and CI do (cmake -P) on small broken
# source folders: "--check" and "build" must each exit 1 with a message naming
# the object, and "build" must leave no folder behind.
#   BUILDER   the velto-content program
#   WORK      a scratch folder (replaced)
file(REMOVE_RECURSE ${WORK})

set(shared [=[{"objects": [{"gameObject": "TowerA"}, {"gameObject": "TowerB"}]}]=])
set(buttons [=[{"objects": [
  {"gameObject": "GUI", "components": [{"script": "tovanix.GUICamera", "fields": {"towerButtonsRoot": "Buttons"}}]},
  {"gameObject": "Buttons", "children": [{"gameObject": "ButtonA", "components": [
    {"script": "tovanix.GUITowerButton", "fields": {"towerPrefab": "sharedassets0.assets#TowerA"}}]}]}]}]=])

# expect_refusal(<case> <stage> <tower prefabs> <texts> <fragment of the message>)
function(expect_refusal name stage prefabs texts fragment)
    set(sources ${WORK}/${name})
    file(WRITE ${sources}/content.json "{\"files\": [{\"name\": \"level0\", \"source\": \"level0.json\"}, \
{\"name\": \"level1\", \"source\": \"level1.json\"}, {\"name\": \"sharedassets0.assets\", \"source\": \"shared.json\"}], \
\"stages\": [{\"scene\": \"level0\", \"stage\": \"${stage}\"}]}")
    file(WRITE ${sources}/shared.json "${shared}")
    file(WRITE ${sources}/level1.json "${buttons}")
    file(WRITE ${sources}/level0.json "{\"objects\": [{\"gameObject\": \"Battle\", \"components\": [\
{\"script\": \"tovanix.Level\", \"fields\": {\"towerPrefabs\": ${prefabs}}}, \
{\"script\": \"tovanix.Localizer\", \"fields\": {\"texts\": ${texts}}}]}]}")
    foreach(command check build)
        if(command STREQUAL "check")
            set(arguments --check)
        else()
            set(arguments build ${WORK}/${name}-out)
        endif()
        execute_process(COMMAND ${BUILDER} ${arguments} --data ${sources} RESULT_VARIABLE status
            OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
        if(NOT status EQUAL 1)
            message(FATAL_ERROR "${name}: velto-content ${command} exited ${status}, not 1: ${out}${err}")
        endif()
        string(FIND "${err}" "${fragment}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${name}: velto-content ${command} did not say \"${fragment}\": ${err}")
        endif()
    endforeach()
    if(EXISTS ${WORK}/${name}-out OR EXISTS ${WORK}/${name}-out.partial)
        message(FATAL_ERROR "${name}: the refused build left a folder")
    endif()
endfunction()

set(towers [=[["sharedassets0.assets#TowerA"]]=])
set(texts [=[[{"columns": ["Play", "Play", "Spielen"]}]]=])
expect_refusal(tower_without_button Stage_11 [=[["sharedassets0.assets#TowerA", "sharedassets0.assets#TowerB"]]=]
    "${texts}" [=[level0: "Battle/tovanix.Level": towerPrefabs[1]: the tower prefab "sharedassets0.assets#TowerB" has no tower-bar button]=])
expect_refusal(stage_outside_the_catalogue Stage_99 "${towers}" "${texts}"
    [=[content.json: stages: the stage "Stage_99" of "level0" is not in the level catalogue]=])
expect_refusal(repeated_text_key Stage_11 "${towers}"
    [=[[{"columns": ["Play", "Play", "Spielen"]}, {"columns": ["Play", "Go", "Los"]}]]=]
    [=[level0: "Battle/tovanix.Localizer": texts[1]: the key "Play" is used twice]=])
expect_refusal(short_text_row Stage_11 "${towers}" [=[[{"columns": ["Play", "Play"]}]]=]
    [=[level0: "Battle/tovanix.Localizer": texts[0]: the row "Play" has 2 columns]=])
file(REMOVE_RECURSE ${WORK})
