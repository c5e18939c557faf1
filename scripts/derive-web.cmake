# The web files the build makes from others, written under STAGE (run as
# cmake -DSRC=<source folder> -DSTAGE=<folder> -P, or included): the
# classic result pages' scripts are the new page set's, the classic search
# script with its own additions after the shared text; both variants of the
# comparison page's script are the shared tree script with their own part
# after it.
file(READ ${SRC}/web/js/new/search/search_common.js search_common_shared)
file(READ ${SRC}/web/js/search/common/search_common.js search_common_classic)
file(MAKE_DIRECTORY ${STAGE}/js/search/common)
file(WRITE ${STAGE}/js/search/common/search_common.js "${search_common_shared}\n${search_common_classic}")
file(COPY_FILE ${SRC}/web/js/new/search/search_sort.js ${STAGE}/js/search/search_sort.js)
file(READ ${SRC}/web/js/new/search/adv/newAdvance_search.js advance_search_shared)
file(READ ${SRC}/web/js/search/advance/advance_search.js advance_search_classic)
file(WRITE ${STAGE}/js/search/advance/advance_search.js "${advance_search_shared}\n${advance_search_classic}")
file(READ ${SRC}/web/js/compare/compareNaviTree.js compare_tree_shared)
file(READ ${SRC}/web/js/compare/compareNavi.js compare_navi_own)
file(MAKE_DIRECTORY ${STAGE}/js/compare)
file(WRITE ${STAGE}/js/compare/compareNavi.js "${compare_tree_shared}\n${compare_navi_own}")
file(READ ${SRC}/web/js/new/compare/patchCompareNavi.js compare_patch_own)
file(MAKE_DIRECTORY ${STAGE}/js/new/compare)
file(WRITE ${STAGE}/js/new/compare/patchCompareNavi.js "${compare_tree_shared}\n${compare_patch_own}")
# The download list of the upgrade centre pages is one text before each
# page's own script (the new set's page, which loads no grid script, gets
# the grid's reader of names too); the classic centre's search script
# follows the suggestion boxes of the upgrade search forms.
file(READ ${SRC}/web/js/hsgrid.js result_grid_shared)
file(READ ${SRC}/web/js/upgradeLib/downloadList.js download_list_shared)
file(READ ${SRC}/web/js/new/downloadLib.js download_list_new)
file(MAKE_DIRECTORY ${STAGE}/js/new)
file(WRITE ${STAGE}/js/new/downloadLib.js "${result_grid_shared}\n${download_list_shared}\n${download_list_new}")
file(READ ${SRC}/web/js/upgradeLib/upgradeLib.js download_list_classic)
file(MAKE_DIRECTORY ${STAGE}/js/upgradeLib)
file(READ ${SRC}/web/js/upgradeLib/upgradeCommon.js upgrade_common_shared)
file(WRITE ${STAGE}/js/upgradeLib/upgradeLib.js "${download_list_shared}\n${upgrade_common_shared}\n${download_list_classic}")
file(READ ${SRC}/web/js/upgradeLib/upgradeSuggest2.js upgrade_suggest_shared)
file(READ ${SRC}/web/js/upgradeLib/upgradeSearch.js upgrade_search_classic)
file(WRITE ${STAGE}/js/upgradeLib/upgradeSearch.js "${upgrade_suggest_shared}\n${upgrade_search_classic}")
# The new home page's details layer runs the details pages' script, with the
# new set's own lines after it.
file(READ ${SRC}/web/js/home/detailOldManage.js details_shared)
file(READ ${SRC}/web/js/new/detailManage.js details_new)
file(WRITE ${STAGE}/js/new/detailManage.js "${details_shared}\n${details_new}")
# The new home page's upgrade dialogs: the centre's shared helpers and
# dialog grids before the layer's own part, and the classic dialogs' flows
# before the new set's lines that build their markup and open them.
file(READ ${SRC}/web/js/upgradeLib/upgradeDialog.js upgrade_dialog_shared)
file(READ ${SRC}/web/js/upgradeLib/upgrade.js upgrade_layer_new)
file(WRITE ${STAGE}/js/upgradeLib/upgrade.js "${upgrade_common_shared}\n${upgrade_dialog_shared}\n${upgrade_layer_new}")
foreach(pair "upgradePatch;upgradePatch2" "upgradeSingleLib;upgradeSingleLib2" "upgradeActivelyPush;upgradeActivelyPush2")
  list(GET pair 0 classic)
  list(GET pair 1 new)
  file(READ ${SRC}/web/js/upgradeLib/${classic}.js dialog_shared)
  file(READ ${SRC}/web/js/upgradeLib/${new}.js dialog_new)
  file(WRITE ${STAGE}/js/upgradeLib/${new}.js "${dialog_shared}\n${dialog_new}")
endforeach()
# The home page's library tabs add packages through the pages' one upload
# flow, which the page loads with them.
file(READ ${SRC}/web/js/upload/upload.js upload_shared)
file(READ ${SRC}/web/js/new/kpgmanage.js kpgmanage_new)
file(WRITE ${STAGE}/js/new/kpgmanage.js "${upload_shared}\n${kpgmanage_new}")
