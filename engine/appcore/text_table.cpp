/*
 * Holds the program's texts in Russian and English and turns a key into the text of the language
 * now set. setLanguage stores the choice in one shared flag that every lookup reads, so a switch
 * takes effect at the next call, while texts fetched earlier keep their language. A text with
 * places for values is fetched by tr and then filled by arg; countText joins a number with the
 * noun form that pluralKey picks. num writes a number, and localDecimals then gives it the
 * language's decimal mark. Until setLanguage has accepted a code, the texts are Russian.
 */
#include "appcore/text_table.h"

#include <atomic>
#include <cstdio>

#include "appcore/text_edit.h"

namespace qvl::appcore {
namespace {

// One text in both languages. The three members are pointers of the same type, so a row with its
// two texts swapped still compiles. A row with one string too few compiles as well and leaves the
// last pointer null, and a std::string, which tr and allTexts build from it, cannot be made from a
// null pointer. A new row therefore needs all three strings, in the order key, Russian, English.
struct Row {
  // Compared whole and by case, so "m_Scan" does not find "m_scan". Keys ending in _one, _few and
  // _many are put together at run time by pluralKey from a stem, so a search of the code for
  // "file_few" as one literal need not find where it is used.
  const char* key;
  // %1, %2 and so on stand for values by number, not by their order in the sentence: n_evidence
  // has %5 before %4. Each language may put them in the order its grammar wants, but a number has
  // to mean the same value in both, since one argument list serves whichever text is chosen.
  const char* ru;
  // Not a printf format: arg searches for a percent sign with a number after it, so a lone percent
  // sign needs no doubling. "Synchronising… %1 %" filled with "40" reads "Synchronising… 40 %".
  // Names in braces, as in set_export_name_hint, pass through arg untouched.
  const char* en;
};

// A lookup takes the first row with its key; "cancel" has two rows with the same texts.
constexpr Row kTable[] = {
    {"m_auto_all", "Возвращено к автоматическому выбору: %1", "Back to the automatic choice: %1"},
    {"m_video_camera", "«%1»: в папке видео — добавлено как камера.", "“%1”: video files — added as a camera."},
    {"m_sound_only_recorder", "«%1»: в папке только звук, без видео — добавлено как рекордер.",
     "“%1”: sound only, no video — added as a recorder."},
    {"m_session_new", "Новая сессия «%1»", "New session “%1”"},
    {"m_session_new_unnamed", "Новая сессия", "New session"},
    {"m_preparing", "Подготовка…", "Preparing…"},
    {"m_scan", "Оценка объёма работы: %1 из %2 файлов", "Measuring the work: %1 of %2 files"},
    {"m_ref_file", "Рекордер %1: анализ файла %2", "Recorder %1: analysing %2"},
    {"m_ref_files", "Рекордер %1: клипы камер %2 из %3", "Recorder %1: camera clips %2 of %3"},
    {"m_ref_done", "Рекордер %1: готово", "Recorder %1: done"},
    {"m_prepare_clips", "Анализ клипов: %1 из %2", "Analysing clips: %1 of %2"},
    {"m_pairs", "Сравнение клипов разных камер: %1 из %2", "Comparing clips of different cameras: %1 of %2"},
    {"m_done", "Готово", "Done"},
    {"m_cancelling", "Отмена…", "Cancelling…"},
    {"m_start_eta", "Начало %1 · оценка времени появится через несколько секунд",
     "Started %1 · the estimate appears in a few seconds"},
    {"m_start_end", "Начало %1 · окончание ≈ %2 (осталось %3)", "Started %1 · ends ≈ %2 (%3 left)"},
    {"m_left_minute", "меньше минуты", "less than a minute"},
    {"m_left_min", "~%1 мин", "~%1 min"},
    {"m_left_hm", "~%1 ч %2 мин", "~%1 h %2 min"},
    {"m_finished", "Готово: поставлено %1 из %2", "Done: %1 of %2 placed"},
    {"m_finished_clock", "Готово: поставлено %1 из %2 (из них по часам камеры %3)",
     "Done: %1 of %2 placed (%3 of them by the camera clock)"},
    {"m_cancelled", "Отменено", "Cancelled"},
    {"m_need_sources", "Добавьте камеру и рекордер или хотя бы две камеры",
     "Add a camera and a recorder, or at least two cameras"},
    {"m_nothing_to_export", "Нечего экспортировать: сначала выполните синхронизацию",
     "Nothing to export: run the synchronisation first"},
    {"m_no_placed", "Нет поставленных клипов для экспорта", "No placed clips to export"},
    {"m_write_failed", "Не удалось записать файл: %1", "Could not write the file: %1"},
    {"m_open_failed", "Не удалось открыть файл: %1", "Could not open the file: %1"},
    {"m_no_file", "Не указан файл для записи", "No file was named to write to"},
    {"m_not_a_file", "«%1» — не файл (канал, устройство или сокет), не добавлено",
     "“%1” is not a file (a pipe, device or socket) — not added"},
    {"m_path_too_long", "«%1»: путь длиннее, чем допускает система, — не добавлено",
     "“%1”: the path is longer than the system allows — not added"},
    {"m_not_session", "Это не файл сессии Quorvel", "This is not a Quorvel session file"},
    {"m_session_newer", "Файл сессии из более новой версии программы",
     "The session file is from a newer version of the program"},
    {"m_exported", "Экспортировано клипов: %1 → %2", "Exported clips: %1 → %2"},
    {"m_xml_loaded", "Загружен готовый XML: %1", "XML timeline loaded: %1"},
    {"m_xml_devices", "Из XML добавлено: камер %1 (файлов %2), рекордеров %3 (файлов %4) — по дорожкам монтажа%5",
     "From XML: %1 camera(s) (%2 files), %3 recorder(s) (%4 files) — one per editor track%5"},
    {"m_xml_missing", ", не найдено %1", ", %1 not found"},
    {"m_session_saved", "Сессия сохранена: %1", "Session saved: %1"},
    {"m_save_after_run",
     "Сессия будет сохранена, когда синхронизация закончится: во время синхронизации её не сохранить",
     "The session will be saved when the synchronisation ends: it cannot be saved while one runs"},
    {"m_busy_session", "Во время синхронизации это недоступно: дождитесь её окончания или отмените её",
     "Not possible while the synchronisation runs: wait for its end or cancel it"},
    {"m_session_opened", "Сессия открыта: %1", "Session opened: %1"},
    {"m_session_devices_only", "Сессия открыта: устройства загружены, результатов нет — нажмите «Синхронизировать»",
     "Session opened: devices loaded, no results — press Synchronise"},
    {"m_chosen", "%1: поставлен на выбранное место", "%1: placed where you chose"},
    {"m_moved", "%1: поставлен вручную", "%1: placed by hand"},
    {"m_undone", "%1: возвращён на место, найденное программой", "%1: back to the place the program found"},
    {"m_not_time", "Не похоже на время: %1", "This is not a time: %1"},
    {"m_listen_failed", "Не удалось подготовить прослушивание: %1", "Could not prepare the listening check: %1"},
    {"m_listen_hint",
     "Вариант %1: слева камера, справа рекордер (%2 с из середины клипа). Совпадает — звук в центре, без эха.",
     "Place %1: camera on the left, recorder on the right (%2 s from the middle of the clip). A match sounds centred, "
     "without echo."},
    {"m_listen_no_recording", "в этом месте у рекордера нет записи", "the recorder has no recording at this place"},
    {"m_listen_write_error", "ошибка записи %1", "error while writing %1"},
    {"m_listen_not_written", "не удалось записать %1", "could not write %1"},
    {"loose_files", "файлы", "files"},
    {"m_skipped_clip", "Пропущен клип %1 — %2", "Clip skipped: %1 — %2"},
    {"m_no_audio_stream", "нет звуковой дорожки — по звуку не синхронизировать",
     "no audio track — cannot be synchronised by sound"},
    {"m_unreadable_clip", "Не прочитан клип: %1", "Clip could not be read: %1"},
    {"m_name_taken", "Имя «%1» уже занято", "The name \"%1\" is already taken"},
    {"m_no_handler", "Не удалось открыть %1: в системе нет программы для этого",
     "Could not open %1: no application on this system handles it"},
    {"m_show_failed", "Не удалось показать %1 в файловом менеджере", "Could not show %1 in the file manager"},
    {"m_editor_missing", "Не удалось открыть %1: программа не установлена, а другой программы для этого файла нет",
     "Could not open %1: it is not installed, and no other application opens the file"},
    {"m_editor_not_started", "Не удалось открыть %1: программа не запустилась, а другой программы для этого файла нет",
     "Could not open %1: it did not start, and no other application opens the file"},
    {"m_no_sound_device", "Звук не воспроизвести: нет звукового устройства",
     "The sound cannot be played: there is no sound device"},
    {"m_play_failed", "Не удалось воспроизвести %1: нет звукового устройства и программы для этого файла",
     "Could not play %1: no sound device, and no application opens the file"},
    {"m_already_listed", "Уже в списке устройств: %1", "Already in the device list: %1"},
    {"m_bad_arguments", "Аргументы команды — некорректный JSON (байт %1)",
     "The command's arguments are not valid JSON (at byte %1)"},
    {"m_arguments_number", "В аргументах команды число, слишком большое для чтения",
     "The command's arguments hold a number too large to be read"},
    {"quit", "Выйти", "Quit"},
    {"m_no_media_in", "В папке %1 нет медиафайлов", "No media files in %1"},
    {"m_not_media", "Выбранные файлы не похожи на видео или звук", "The chosen files do not look like video or sound"},
    {"n_best_guess", "лучший вариант по звуку", "best guess by sound"},
    {"n_by_camera_clock", "по часам камеры", "by the camera clock"},
    {"n_calibrated_on", "откалиброваны по", "calibrated on"},
    {"n_clips_by_sound", "клипам, поставленным по звуку", "clips placed by sound"},
    {"n_no_shared", "нет общего звука с этим рекордером", "no shared sound with this recorder"},
    {"n_order_conflict", "противоречит порядку клипов камеры (повтор музыки?) — проверить вручную",
     "contradicts the camera clip order (repeated music?) — check by hand"},
    {"n_weak_confirmed", "слабое совпадение, подтверждено соседними клипами",
     "weak match, confirmed by the neighbouring clips"},
    {"n_several_fit", "между соседними клипами подходят несколько мест",
     "several places fit between the neighbouring clips"},
    {"n_no_time_ref", "у файла рекордера нет метки времени: позиция внутри файла",
     "the recorder file has no time reference: the position is within the file"},
    {"n_only_status", "только результат %1", "only a result rated %1"},
    {"n_cams_no_shared", "нет общего звука с другими камерами", "no shared sound with the other cameras"},
    {"n_cams_disagree", "совпадения расходятся или клип перекрывает другой клип своей камеры — проверить вручную",
     "the matches disagree or the clip overlaps another clip of its camera — check by hand"},
    {"n_group_by_time", "группа поставлена по таймкоду (нет общего звука с основной группой)",
     "group placed by timecode (no shared sound with the main group)"},
    {"n_by_time", "поставлен по таймкоду (нет общего звука)", "placed by timecode (no shared sound)"},
    {"n_single_order", "нет общего звука с другими камерами: стоит по порядку съёмки",
     "no shared sound with the other cameras: placed in recording order"},
    {"n_chosen", "выбрано на слух", "chosen by ear"},
    {"n_manual", "поставлен вручную", "placed by hand"},
    {"n_file_missing", "файл не найден на этом компьютере", "file not found on this computer"},
    {"n_by_camera_clock_how", "по часам камеры (%1; калибровка по клипам, поставленным по звуку: %2)",
     "by the camera clock (%1, calibrated on %2 clips placed by sound)"},
    {"n_clock_refused",
     "не поставлен по часам камеры: время по часам (%1) приходится на %2, уже поставленный по звуку на той же камере",
     "not placed by the camera clock: its clock time (%1) falls on %2, which was placed by sound on the same camera"},
    {"n_rectime_refused",
     "не поставлен по времени записи: приходится на %1, уже поставленный по звуку на той же камере",
     "not placed by recording time: it falls on %1, which was placed by sound on the same camera"},
    {"n_clock_timecode", "таймкод", "timecode"},
    {"n_clock_file_time", "время файла", "file time"},
    {"n_clock_file_time_end", "время файла (конец)", "file time (end)"},
    {"n_cams_two_places", "2 места в звуке других камер с близкой поддержкой (%1 против %2; повторяющийся материал?)",
     "2 places in the other cameras' sound with comparable support (%1 vs %2; repeated content?)"},
    {"n_no_audio", "нет звуковой дорожки", "no audio stream"},
    {"n_status_weak", "«слабое совпадение»", "weak match"},
    {"n_status_ambiguous", "«неоднозначно»", "ambiguous"},
    {"n_status_no_match", "«нет совпадения»", "no match"},
    {"n_status_failed", "«ошибка»", "failed"},
    {"n_status_reliable", "«надёжно»", "reliable"},
    {"n_status_verified", "«подтверждено»", "verified"},
    {"n_status_cancelled", "«отменено»", "cancelled"},
    {"n_competing_offset",
     "конкурирующий сдвиг %1 с: поддержка %2 (участков: %3) против %4 (%5) (повторяющийся материал?)",
     "competing offset %1 s: support %2 (%3 segment(s)) vs %4 (%5) (repetitive content?)"},
    {"n_competing_offset_of",
     "конкурирующий сдвиг %1 с файла %2: поддержка %3 (участков: %4) против %5 (%6) (повторяющийся материал?)",
     "competing offset %1 s of %2: support %3 (%4 segment(s)) vs %5 (%6) (repetitive content?)"},
    {"n_single_segment", "совпал лишь один участок: %1", "single evidence segment: %1"},
    {"n_partial_match", "частичное совпадение: совпадает лишь %1 % перекрытия (общая только музыка?): %2",
     "partial match: only %1 % of the overlap matches (shared music only?): %2"},
    {"n_evidence",
     "совпавших участков: %1 из %2 проверенных (по отпечатку: %3, окон волны с r>=%5: %4); согласованных окон: %6",
     "%1 evidence segment(s) of %2 evaluated (%3 fingerprint, %4 waveform windows r>=%5); %6 consistent windows"},
    {"n_no_candidates", "ни одно возможное место не подтвердилось", "no candidates could be verified"},
    {"n_no_offsets", "нет возможных сдвигов (нет опорных точек и атак звука)",
     "no offset candidates (no landmarks / no onsets)"},
    {"n_nothing_matched",
     "не совпал ни один участок отпечатка (BER < %1) и ни одно окно волны (r >= %2); проверено сдвигов: %3",
     "no fingerprint segment (BER < %1) and no waveform window (r >= %2) matched at %3 candidate offsets"},
    {"n_no_features", "звук не дал признаков для сравнения", "empty feature set"},
    {"n_no_memory", "не хватило памяти", "not enough memory"},
    {"n_reopen_failed", "не удалось заново открыть файл для уточнения: %1", "cannot reopen media for refinement: %1"},
    {"n_device_positions", "мест на шкале устройства с близкой поддержкой: %1 (%2 против %3; повторяющийся материал?)",
     "%1 device positions with comparable support (%2 vs %3; repeated content?)"},
    {"n_drift",
     "уход часов %1 ppm: сдвиг %2 с в начале клипа, %3 с на %4 с файла %5; %6 — клип нужно растянуть по времени "
     "(или разрезать на участки), чтобы синхронность сохранилась",
     "clock drift %1 ppm: offset %2 s at the start of the clip, %3 s at %4 s of %5; %6 — the clip must be "
     "time-stretched (or cut into sections) to stay in sync"},
    // In the notes' "of %N" and "файла %N": a recorder file that a note of an older version left unnamed.
    {"n_recorder_file", "рекордера", "the recorder file"},
    {"n_total_change", "общее изменение %1 мс за перекрытие (%2)", "total change %1 ms over the overlap (%2)"},
    {"n_slip_small", "меньше половины кадра 25p: для изображения неважно, при сведении слышно",
     "below half a 25p frame: irrelevant for picture, audible when mixing"},
    {"n_slip_frame", "изображение может съехать на кадр и больше", "picture may slip by a frame or more"},
    {"n_sections",
     "сдвиг меняется внутри записи (%1); %2; сдвиг %3 с верен для %4–%5 с файла %6 — клип нужно разрезать на участки",
     "offset changes inside the recording (%1); %2; offset %3 s is valid for %4–%5 s of %6 — the clip must be cut into "
     "sections"},
    {"n_section_jumps", "участков: %1; скачки сдвига: %2", "%1 sections; offset jumps: %2"},
    {"n_jump", "%1 мс на %2 с файла %3", "%1 ms at %2 s of %3"},
    {"n_irregular",
     "сдвиг непостоянен и не описывается простой моделью (уход часов или участки); медиана по четвертям перекрытия: %1 "
     "мс относительно %2 с — разброс %3 мс (%4); основной сдвиг подтверждён для %5–%6 с файла %7",
     "offset is not constant and follows no simple model (drift / sections); median per quarter of the overlap: %1 ms "
     "relative to %2 s — range %3 ms (%4); dominant offset verified for %5–%6 s of %7"},
    {"n_alternative",
     "другой сдвиг, %1 с, набирает %2 % поддержки (повтор музыки?) — проверьте на слух по речи или резким звукам",
     "alternative offset %1 s has %2 % of the support (repeated music?) — check by ear on speech / transients"},
    {"n_alternative_of",
     "другой сдвиг, %1 с файла %2, набирает %3 % поддержки (повтор музыки?) — проверьте на слух по речи или резким "
     "звукам",
     "alternative offset %1 s of %2 has %3 % of the support (repeated music?) — check by ear on speech / transients"},
    {"n_not_constant",
     "сдвиг непостоянен: отклоняются %1 из %2 окон, разброс %3 мс (возможные причины: уход часов, выпавший или "
     "вставленный звук, разные акустические пути при далеко разнесённых микрофонах или звуке из колонок); основной "
     "сдвиг подтверждён для %4–%5 с файла %6",
     "offset is not constant: %1 of %2 windows deviate, spanning %3 ms (possible causes: clock drift, dropped/inserted "
     "audio, or different acoustic paths when mics are far apart / PA speakers); dominant offset verified for %4–%5 s "
     "of %6"},
    {"n_aligned", "%1 выровнен по %2: %3 с (совпали %4 из %5 общих клипов)",
     "%1 aligned to %2: %3 s (%4 of %5 shared clips agree)"},
    {"n_aligned_how", "%1 выровнен по %2: %3 с, %4", "%1 aligned to %2: %3 s, %4"},
    {"n_overlap_skip", "%1: накладывается на предыдущий клип «%2» — не поставлен (проверьте синхронизацию)",
     "%1: overlaps the previous clip of '%2' — not placed (check its synchronisation)"},
    {"n_overlap_moved", "%1: накладывается на другой клип ракурса «%2» — перенесён в «%3»",
     "%1: overlaps another clip of angle '%2' — moved to '%3'"},
    {"n_not_aligned", "%1 не экспортирован: не удалось выровнять по %2 (мало общих клипов)",
     "%1 not exported: could not be aligned to %2 (too few shared clips)"},
    {"n_unsynced_keyword", "Quorvel: не синхронизирован", "Quorvel: not synchronised"},
    {"n_parked", "несинхронизированных клипов в конце, с меткой: %1", "unsynchronised clips at the end, marked: %1"},
    {"n_file_not_exported", "%1: файл %2 не экспортирован (на нём нет поставленных клипов)",
     "%1: file %2 not exported (no placed clip overlaps it)"},
    {"n_left_missing", "не вошло клипов: %1 — медиафайл не найден", "%1 clip(s) left out: media file not found"},
    {"n_left_linked", "не вошло связанных звуковых клипов видеофайлов: %1 (они идут вместе с видео)",
     "%1 linked audio clip(s) of video files left out (they come with the video)"},
    {"n_left_channels", "не вошло других каналов уже поставленного звукового файла: %1 (одна дорожка на файл)",
     "%1 more channel(s) of an audio file already placed left out (one track per file)"},
    {"n_device_file_not_exported", "файл устройства %1 не экспортирован (на нём нет поставленных клипов)",
     "device file %1 not exported (no placed clip overlaps it)"},
    {"n_shorter_than_frame", "%1: после выравнивания короче одного кадра",
     "%1: shorter than one frame after alignment"},
    {"n_media_missing", "не найдено на этом компьютере медиафайлов: %1", "%1 media file(s) not found on this computer"},
    {"n_clips_without_media", "пропущено клипов без медиафайла: %1", "%1 clip(s) without a media file were skipped"},
    {"n_items_skipped", "пропущено элементов без файла или позиции: %1",
     "%1 clip item(s) without a file or position were skipped"},
    {"how_sound", "по звуку через %1 (совпали %2 из %3 общих клипов)", "by sound via %1 (%2 of %3 shared clips agree)"},
    {"how_clocks", "по часам камер через %1 (согласны камер: %2)",
     "by the cameras' clocks via %1 (%2 camera(s) agree)"},
    {"how_rectime", "по времени записи через %1", "by recording time via %1"},
    {"how_before",
     "перед остальными дублями, по порядку файлов камер: нет общих клипов и пригодных часов (промежуток условный)",
     "before the other takes, by the cameras' file order: no shared clip and no usable clock (the gap is not real "
     "time)"},
    {"how_after",
     "после остальных дублей, по порядку файлов камер: нет общих клипов и пригодных часов (промежуток условный)",
     "after the other takes, by the cameras' file order: no shared clip and no usable clock (the gap is not real "
     "time)"},
    {"how_after_check", "после остальных дублей: нет общих клипов и пригодных часов (проверьте порядок вручную)",
     "after the other takes: no shared clip and no usable clock (check the order by hand)"},
    {"d_placed", "поставлен", "placed"},
    {"d_order", "по порядку", "by order"},
    {"d_conflict", "проверить: порядок", "check: order"},
    {"d_review", "проверить", "check"},
    {"d_notfound", "не найден", "not found"},
    {"d_imported", "из XML", "from XML"},
    {"d_chosen", "выбран на слух", "chosen by ear"},
    {"d_manual", "вручную", "by hand"},
    {"d_best", "лучший по звуку", "best by sound"},
    {"d_bytime", "по времени камеры", "by camera clock"},
    {"d_single", "без пары, по порядку", "no pair, by order"},
    {"d_group", "группа %1", "group %1"},
    {"set_interface", "Интерфейс", "Interface"},
    {"set_language", "Язык", "Language"},
    {"set_sound", "Звук", "Sound"},
    {"set_sound_click", "Щелчок при нажатии кнопок", "Click when pressing buttons"},
    {"set_notify", "Системное уведомление по окончании", "System notification when finished"},
    {"set_try", "Проверить", "Try it"},
    {"set_work", "Обработка", "Processing"},
    {"set_threads", "Ядра процессора", "CPU cores to use"},
    {"set_threads_auto", "автоматически (%1)", "automatic (%1)"},
    {"set_cache", "Кэш анализа", "Feature cache"},
    {"set_cache_size", "Занимает %1 · %2", "Takes %1 · %2"},
    {"set_cache_clear", "Очистить кэш", "Clear cache"},
    {"set_cache_hint", "Ускоряет повторные запуски на тех же файлах. Очистить можно в любой момент.",
     "Speeds up repeated runs over the same files. Safe to clear at any time."},
    {"set_results", "Результаты и экспорт", "Results and export"},
    {"set_position_format", "Показывать позицию как", "Show position as"},
    {"set_pos_time", "время (0:16.700)", "time (0:16.700)"},
    {"set_pos_timecode", "таймкод (00:00:16:17)", "timecode (00:00:16:17)"},
    {"set_pos_seconds", "секунды (16.700)", "seconds (16.700)"},
    {"set_default_fps", "Частота кадров по умолчанию", "Default frame rate"},
    {"set_export_folder", "Папка экспорта", "Export folder"},
    {"set_export_ask", "спрашивать каждый раз", "ask every time"},
    {"set_choose", "Выбрать…", "Choose…"},
    {"set_export_name", "Имя файла", "File name"},
    {"set_export_name_hint", "{сессия} — имя папки клипов, {дата} — сегодняшняя дата, {формат} — fcpxml или xml",
     "{session} — clip folder name, {date} — today, {format} — fcpxml or xml"},
    {"set_open_after", "После экспорта открыть в", "After export open in"},
    {"set_open_none", "не открывать", "do not open"},
    {"set_park", "Несинхронизированные клипы — в конец, с меткой", "Unsynchronised clips at the end, marked"},
    {"set_autosave", "Автосохранение сессии", "Auto-save the session"},
    {"set_autosave_on", "Включено", "On"},
    {"set_autosave_hint",
     "Сессия сохраняется после каждого запуска и каждой правки; вернуть её можно на экране «Источники»: Сессия → "
     "Восстановить последнюю сессию.",
     "The session is saved after every run and every correction; Session → Restore last session on the Sources screen "
     "brings it back."},
    {"set_logs", "Журнал", "Log"},
    {"set_logs_show", "Показать в файловом менеджере", "Show in file manager"},
    {"set_logs_show_win", "Показать в файловом менеджере", "Show in the file manager"},
    {"set_reset", "Сбросить все настройки", "Reset all settings"},
    {"set_reset_done", "Настройки сброшены", "Settings reset"},
    {"set_updates", "Обновления", "Updates"},
    {"set_updates_note", "Программа проверяет новые версии при каждом запуске.",
     "The program checks for new versions at every start."},
    {"dlg_camera_folder", "Папка камеры", "Camera folder"},
    {"dlg_recorder_folder", "Папка рекордера", "Recorder folder"},
    {"dlg_device_files", "Файлы устройства", "Device files"},
    {"dlg_open_xml", "Открыть готовый XML-таймлайн", "Open a finished XML timeline"},
    {"dlg_files_from_xml", "Файлы из XML Premiere или Final Cut", "Files from a Premiere or Final Cut XML"},
    {"dlg_open_session", "Открыть сессию", "Open session"},
    {"dlg_save_session", "Сохранить сессию", "Save the session"},
    {"dlg_export_premiere", "Экспорт для Premiere Pro", "Export for Premiere Pro"},
    {"dlg_export_fcpxml", "Экспорт для Final Cut Pro / DaVinci Resolve", "Export for Final Cut Pro / DaVinci Resolve"},
    {"dlg_save_report", "Сохранить отчёт (CSV)", "Save report (CSV)"},
    {"dlg_unsaved_title", "Несохранённые изменения", "Unsaved changes"},
    {"dlg_unsaved_quit", "Сохранить изменения в сессии «%1» перед выходом?",
     "Save the changes to the session “%1” before quitting?"},
    {"dlg_unsaved_close", "Сохранить изменения в сессии «%1» перед тем, как её закрыть?",
     "Save the changes to the session “%1” before closing it?"},
    {"dlg_unsaved_detail",
     "Правки результатов и новые имена устройств, сделанные после последнего сохранения, не попадут в файл сессии, "
     "если их не сохранить.",
     "Corrections to the results and device names changed since the last save stay out of the session file unless you "
     "save them."},
    {"dlg_emptied_quit", "В сессии «%1» не осталось ни устройств, ни результатов. Сохранить её пустой перед выходом?",
     "The session “%1” holds no devices or results any more. Save it empty before quitting?"},
    {"dlg_emptied_close",
     "В сессии «%1» не осталось ни устройств, ни результатов. Сохранить её пустой, прежде чем закрыть?",
     "The session “%1” holds no devices or results any more. Save it empty before closing it?"},
    {"dlg_emptied_detail",
     "Сохранение запишет пустую сессию поверх её файла, и устройства и результаты, сохранённые в нём, пропадут. "
     "«Не сохранять» оставит файл как есть.",
     "Saving writes an empty session over its file, and the devices and results saved in it are lost. “Don't save” "
     "keeps the file as it is."},
    {"dlg_save_empty", "Сохранить пустой", "Save empty"},
    {"dlg_untitled_quit", "Сохранить сессию под именем перед выходом?",
     "Save the session under a name before quitting?"},
    {"dlg_untitled_close", "Сохранить сессию под именем перед тем, как её закрыть?",
     "Save the session under a name before closing it?"},
    {"dlg_untitled_detail",
     "Quorvel открыт в другом окне, и это окно не сохраняет сессию автоматически: без имени её результаты и "
     "исправления пропадут.",
     "Quorvel is open in another window, and this window does not auto-save the session: without a name its results "
     "and corrections are lost."},
    {"dlg_save_named", "Сохранить как…", "Save as…"},
    {"dlg_save", "Сохранить", "Save"},
    {"dlg_dont_save", "Не сохранять", "Don't save"},
    {"dlg_cancel", "Отмена", "Cancel"},
    {"dlg_replace_title", "Заменить исправления?", "Replace the corrections?"},
    {"dlg_replace_run", "Новая синхронизация заменит результаты, а с ними и исправления, сделанные вручную: %1.",
     "A new run replaces the results, and with them the corrections made by hand: %1."},
    {"dlg_replace_clear", "Очистка уберёт устройства и результаты, а с ними и исправления, сделанные вручную: %1.",
     "Clear removes the devices and the results, and with them the corrections made by hand: %1."},
    {"dlg_replace_detail", "«Отмена» оставит их — и в окне, и в файле сессии.",
     "Cancel keeps them, in the window and in the session's file."},
    {"correction_one", "исправление", "correction"},
    {"correction_few", "исправления", "corrections"},
    {"correction_many", "исправлений", "corrections"},
    {"filter_media", "Видео и звук", "Video and sound"},
    {"filter_all", "Все файлы", "All files"},
    {"filter_xml", "XML-таймлайны", "XML timelines"},
    {"filter_session", "Сессии Quorvel", "Quorvel sessions"},
    {"filter_csv", "Таблицы CSV", "CSV tables"},
    {"filter_fcpxml", "Файлы FCPXML", "FCPXML files"},
    {"filter_premiere", "XML для Premiere Pro", "Premiere Pro XML"},
    {"session_menu", "Сессия ▾", "Session ▾"},
    {"session_new", "Новая сессия…", "New session…"},
    {"session_save", "Сохранить", "Save"},
    {"session_save_as", "Сохранить как…", "Save as…"},
    {"session_open", "Открыть…", "Open…"},
    {"session_open_file", "Открыть файл сессии…", "Open a session file…"},
    {"session_show_folder", "Показать папку сессий", "Show the sessions folder"},
    {"session_untitled", "Без названия", "Untitled"},
    {"session_name", "Название сессии", "Session name"},
    {"session_name_hint", "например, Свадьба Анны и Марка", "for example, Anna and Mark's wedding"},
    {"session_new_title", "Новая сессия", "New session"},
    {"session_new_text", "Источники и результаты текущей сессии будут закрыты. Если она ещё нужна, сохраните её.",
     "The sources and results of the current session will be closed. Save it if you need it."},
    {"session_save_as_title", "Сохранить сессию как", "Save the session as"},
    {"session_exists", "Сессия с таким названием уже есть — она будет заменена.",
     "A session with this name exists — it will be replaced."},
    {"session_open_title", "Открыть сессию", "Open a session"},
    {"session_none", "Сохранённых сессий пока нет.", "No saved sessions yet."},
    {"cancel", "Отмена", "Cancel"},
    {"session_meta", "%1 · %2 · %3", "%1 · %2 · %3"},
    {"upd_available", "Доступна новая версия %1", "A new version %1 is available"},
    {"upd_latest", "У вас последняя версия (%1)", "You have the latest version (%1)"},
    {"upd_err", "Не удалось проверить обновления. Проверьте подключение к интернету.",
     "Could not check for updates. Check the internet connection."},
    {"upd_bad", "Не удалось использовать сведения об обновлении.", "The update information could not be used."},
    {"upd_download", "Скачать", "Download"},
    {"upd_notes", "Что нового", "What's new"},
    {"upd_later", "Позже", "Later"},
    {"upd_check", "Проверить сейчас", "Check now"},
    {"upd_working", "Связь с сервером…", "Contacting the server…"},
    {"already_open",
     "Quorvel уже открыт в другом окне. Это окно не сохраняет сессию автоматически — сохраните её под именем, "
     "чтобы не потерять работу.",
     "Quorvel is already open in another window. This window does not auto-save the session — save it by name to "
     "keep your work."},
    {"about_tagline",
     "Синхронизация нескольких камер и аудиорекордеров по звуку с экспортом в Final Cut Pro, DaVinci Resolve и "
     "Premiere Pro.",
     "Multicamera and audio-recorder synchronisation by sound, with export to Final Cut Pro, DaVinci Resolve and "
     "Premiere Pro."},
    {"about_version", "Версия", "Version"},
    {"about_author", "Автор", "Author"},
    {"about_author_name", "Vantrel", "Vantrel"},
    {"about_email", "Почта", "E-mail"},
    {"about_site", "Сайт", "Website"},
    {"about_licences_native",
     "Библиотеки с открытым исходным кодом: libopus (лицензия BSD); {fmt}, pugixml и nlohmann/json (лицензия MIT). "
     "Интерфейс построен на Qt (LGPL); медиафайлы читает собственный код программы и FFmpeg (LGPL).",
     "Open-source libraries: libopus (BSD licence); {fmt}, pugixml and nlohmann/json (MIT licence). The interface is "
     "drawn with Qt (LGPL); media files are read by the program's own code and FFmpeg (LGPL)."},
    {"about_media", "Медиа", "Media"},
    {"about_notices", "Лицензии сторонних компонентов…", "Third-party licences…"},
    {"about_rights", "© %1 Quorvel, Vantrel. Исходные файлы программа только читает.",
     "© %1 Quorvel, Vantrel. Source files are only ever read."},
    {"menu_file", "Файл", "File"},
    {"menu_about", "О программе Quorvel", "About Quorvel"},
    {"menu_guide", "Руководство Quorvel", "Quorvel Guide"},
    {"menu_logs", "Показать журналы", "Show Logs"},
    {"sources", "Источники", "Sources"},
    {"results", "Результаты", "Results"},
    {"media", "Медиа", "Media"},
    {"settings", "Настройки", "Settings"},
    {"devices_files", "%1 · %2", "%1 · %2"},
    {"syncing", "Идёт синхронизация… %1 %", "Synchronising… %1 %"},
    {"sync_done", "Синхронизация завершена", "Synchronisation finished"},
    {"sync_cancelled", "Синхронизация отменена", "Synchronisation cancelled"},
    {"xml_loaded", "XML-таймлайн загружен", "XML timeline loaded"},
    {"add", "Добавить ▾", "Add ▾"},
    {"open_xml", "Открыть готовый XML…", "Open a finished XML…"},
    {"clear", "Очистить", "Clear"},
    {"camera_folder", "Папка камеры…", "Camera folder…"},
    {"recorder_folder", "Папка рекордера…", "Recorder folder…"},
    {"files_auto", "Файлы (тип определится сам)…", "Files (type detected)…"},
    {"files_from_xml", "Файлы из XML (Premiere, Final Cut)…", "Files from XML (Premiere, Final Cut)…"},
    {"open_session", "Открыть сессию…", "Open session…"},
    {"save_session", "Сохранить сессию", "Save session"},
    {"restore_session", "Восстановить последнюю сессию", "Restore last session"},
    {"drop_hint",
     "Перетащите сюда папки или файлы (камеры станут V1, V2…, рекордеры — A1, A2…). Вложенная папка — отдельный "
     "источник; папка с несколькими камерами делится по камерам. Исходные файлы только читаются.",
     "Drop folders or files here (cameras become V1, V2…, recorders A1, A2…). A sub-folder is a separate source; a "
     "folder with several cameras is split per camera. Original files are only read."},
    {"no_devices", "Устройств пока нет — перетащите сюда папки камер и рекордеров",
     "No devices yet — drop camera and recorder folders here"},
    {"camera", "Камера", "Camera"},
    {"recorder", "Рекордер", "Recorder"},
    {"files_count", "%1 %2 · %3", "%1 %2 · %3"},
    {"file_one", "файл", "file"},
    {"file_few", "файла", "files"},
    {"file_many", "файлов", "files"},
    {"device_one", "устройство", "device"},
    {"device_few", "устройства", "devices"},
    {"device_many", "устройств", "devices"},
    {"clip_one", "клип", "clip"},
    {"clip_few", "клипа", "clips"},
    {"clip_many", "клипов", "clips"},
    {"byte_one", "байт", "byte"},
    {"byte_few", "байта", "bytes"},
    {"byte_many", "байт", "bytes"},
    {"need_camera", "Нужна хотя бы одна камера", "At least one camera is needed"},
    {"need_recorder_or_camera", "Нужен рекордер или вторая камера", "A recorder or a second camera is needed"},
    {"cameras_only_ready", "Без рекордера: камеры будут связаны друг с другом по общему звуку",
     "No recorder: cameras will be chained by their shared sound"},
    {"ready_to_sync", "Можно синхронизировать", "Ready to synchronise"},
    {"synchronise", "Синхронизировать", "Synchronise"},
    {"cancel", "Отмена", "Cancel"},
    {"sound_on_finish", "Звук по окончании", "Sound when finished"},
    {"all", "Все %1", "All %1"},
    {"placed_n", "Поставлено %1", "Placed %1"},
    {"found_n", "Найдены %1", "Found %1"},
    {"review_n", "Проверить %1", "Check %1"},
    {"notfound_n", "Не найдено %1", "Not found %1"},
    {"nopair_n", "Без пары %1", "No pair %1"},
    {"choose_tip", "Поставить клип сюда", "Place the clip here"},
    {"listen_current_tip", "Прослушать текущее место", "Listen to the current place"},
    {"precision_is", "точность: %1", "precision: %1"},
    {"precision_sample", "сэмпл", "sample"},
    {"precision_frame", "кадр", "frame"},
    {"drift_ms", "сдвиг %1 мс", "drift %1 ms"},
    {"position_hint",
     "Позиция — начало клипа на шкале рекордера (0 — начало его первого файла; минус — клип начался раньше).",
     "Position is the clip start on the recorder timeline (0 is the start of its first file; minus means the clip "
     "started earlier)."},
    {"position_hint_cams",
     "Без рекордера: внутри группы клипы выровнены по звуку; группы и одиночные клипы идут друг за другом в порядке "
     "съёмки (промежутки между ними не соответствуют реальному времени).",
     "No recorder: inside a group the clips are in sync by sound; groups and single clips follow each other in "
     "recording order (the distance between them is not real time)."},
    {"no_results", "Результатов пока нет. Запустите синхронизацию на экране «Источники» или откройте XML-таймлайн.",
     "No results yet. Run the synchronisation on the Sources screen or open an XML timeline."},
    {"listen_choose", "Прослушать и выбрать", "Listen and choose"},
    {"choose", "Выбрать", "Choose"},
    {"chosen_mark", "выбрано", "chosen"},
    {"listen_tip", "Слева камера, справа рекордер в этом месте",
     "Camera on the left, recorder at this place on the right"},
    {"move", "Сдвиг:", "Move:"},
    {"move_tip", "Сдвинуть этот клип вручную", "Move this clip by hand"},
    {"minus_second", "−1 с", "−1 s"},
    {"minus_frame", "−1 кадр", "−1 frame"},
    {"plus_frame", "+1 кадр", "+1 frame"},
    {"plus_second", "+1 с", "+1 s"},
    {"exact_tip", "Точное место: 1:02:03.456 или секунды", "Exact place: 1:02:03.456 or seconds"},
    {"confirm", "Подтвердить", "Confirm"},
    {"confirm_tip", "Поставить клип на выбранное место (и в экспорте тоже)",
     "Put the clip at the selected place (in the export too)"},
    {"confirm_auto_tip", "Подтвердить: место, найденное программой, проверено на слух",
     "Confirm: the program's place was checked by ear"},
    {"confirmed", "✓ подтверждено", "✓ confirmed"},
    {"auto_choice", "Авто", "Auto"},
    {"auto_tip", "Вернуть на место, которое программа выбрала сама", "Back to the place the program chose by itself"},
    {"auto_mark", "авто", "auto"},
    {"auto_all", "Всё автоматически", "All auto"},
    {"auto_all_tip", "Вернуть все клипы этого рекордера на места, которые выбрала программа",
     "Put every clip of this recorder back where the program placed it"},
    {"variant_tip", "Прослушать это место — клип не сдвинется, пока вы не нажмёте «Подтвердить»",
     "Listen to this place — the clip does not move until you press Confirm"},
    {"undo_move", "Отменить", "Undo"},
    {"undo_tip", "Вернуть на место, найденное программой", "Back to the place the program found"},
    {"position_on_recorder", "позиция на шкале рекордера", "position on the recorder timeline"},
    {"new_session", "Новая сессия", "New session"},
    {"fps", "Кадров/с", "Frames/s"},
    {"park_unsynced", "Несинхронизированные клипы в конец", "Unsynchronised clips at the end"},
    {"park_tip",
     "Клипы, которые не удалось синхронизировать (нет звука, не найдены на рекордере, низкая уверенность), встают в "
     "конец таймлайна на дорожку своей камеры и получают цветную метку.",
     "Clips that could not be synchronised (no sound, not found on the recorder, low confidence) go to the end of the "
     "timeline on their camera's track and get a colour mark."},
    {"export_fcpxml_tip", "Файл FCPXML — его открывают Final Cut Pro и DaVinci Resolve.",
     "An FCPXML file — Final Cut Pro and DaVinci Resolve open it."},
    {"report_csv", "Отчёт (CSV)…", "Report (CSV)…"},
    {"export_premiere", "Premiere Pro…", "Premiere Pro…"},
    {"export_premiere_tip", "Файл XML — в Premiere Pro: Файл → Импорт.",
     "An XML file — in Premiere Pro: File → Import."},
    {"export_to", "Экспорт для монтажа:", "Export to editor:"},
    {"report_csv_tip", "Таблица всех клипов и позиций — для проверки, не для монтажа.",
     "A table of all clips and positions — for checking, not for editing."},
    {"export_fcpxml", "Final Cut / Resolve…", "Final Cut / Resolve…"},
    {"report_saved", "Отчёт сохранён", "Report saved"},
    {"report_failed", "Не удалось сохранить отчёт", "Could not save the report"},
    {"cameras", "Камеры", "Cameras"},
    {"help", "Справка", "Help"},
    {"about", "О программе", "About"},
    {"ok", "OK", "OK"},
    {"open", "Открыть", "Open"},
    {"sec_session", "Сессия и журнал", "Session and log"},
    {"cache_cleared", "Кэш очищен: освобождено %1", "Cache cleared: %1 freed"},
    {"folder_chosen", "Папка выбрана: %1", "Folder chosen: %1"},
};

// True for English, false for Russian. It may be read and written on different threads without a
// data race, and nothing else has to be published with it because the rows are constants. Each
// text loads it afresh, so texts that must agree in language need it unchanged from the first call
// to the last. A third language would take more than a new column, since textOf, language,
// localDecimals and pluralKey all treat this as a choice of two.
std::atomic<bool> g_en{false};

// The returned pointer leads to a string literal, which lives as long as the program. It stays
// valid after a later setLanguage, but goes on pointing at the language it was chosen in.
const char* textOf(const Row& row) { return g_en.load() ? row.en : row.ru; }

}  // namespace

// Takes exactly "ru" or "en". Another code, such as "de", "EN" or "en-US", leaves the language as
// it was, and the caller is not told; comparing the code with language() afterwards shows whether
// it was accepted. Strings already returned by tr or allTexts are copies and have to be fetched
// again after a switch.
void setLanguage(const std::string& code) {
  // Both codes are tested by name. If everything but "en" counted as Russian, an unknown code
  // would switch an English program to Russian.
  if (code == "ru")
    g_en.store(false);
  else if (code == "en")
    g_en.store(true);
}

// Gives the code in the form setLanguage takes, so a caller can keep it and restore it later.
// Before the first accepted code it is "ru", although a fresh SettingsValues says "en": the two
// agree only once the setting has been applied.
std::string language() { return g_en.load() ? "en" : "ru"; }

// Copies the text of the row with this key in the current language. An unknown key comes back as
// itself: tr("no_such_key") is "no_such_key", so a missing row shows up as a readable key instead
// of an empty label, and callers have no failure to handle. Places such as %1 are still in the
// result.
std::string tr(std::string_view key) {
  // The scan is linear, and an unknown key costs a pass over the whole table. Stopping at the
  // first match is what allows a key to occur twice; if two such rows ever differed, tr would show
  // the first one while allTexts listed both.
  for (const Row& row : kTable) {
    // The comparison uses both lengths, so a key that merely begins like a row's key does not
    // match. It also means the argument needs no terminating zero and may be a slice of a longer
    // string.
    if (std::string_view(row.key) == key) return textOf(row);
  }
  // Copied into an owned string, because the characters behind the view may be gone before the
  // result is used.
  return std::string(key);
}

// Lets a call list its values in braces: arg(tr("m_scan"), {"3", "12"}) gives "Measuring the work:
// 3 of 12 files" in English. The filling itself is done by the vector overload, so a change to its
// rules belongs there.
std::string arg(std::string text, std::initializer_list<std::string> args) {
  // The explicit vector selects the other overload; passing args on as it is would call this
  // function again without end. The elements of an initializer_list are const, so they are copied,
  // while the text is moved.
  return arg(std::move(text), std::vector<std::string>(args));
}

// Puts args[0] in place of each %1, args[1] in place of each %2 and so on. A place that occurs
// twice gets the same value twice, an argument whose number the text lacks is dropped, and a
// number beyond the arguments stays in the text: "%1 of %2" with the single value "5" becomes "5
// of %2". An empty list returns the text unchanged.
std::string arg(std::string text, const std::vector<std::string>& args) {
  // From the highest number down, because "%1" is also the beginning of "%10". With ten arguments,
  // an upward loop would turn "%10" into the first value followed by "0" before the tenth value
  // had its turn. The table goes no higher than %7, but the order keeps longer lists right as
  // well. i counts from 1 and the loop ends at 0, so the unsigned index never wraps.
  for (size_t i = args.size(); i >= 1; --i) {
    // to_string writes no leading zeros, so a place has to be spelled %1 and not %01.
    const std::string token = "%" + std::to_string(i);
    // i is the number in the text, one more than the index of its value. An empty value makes the
    // place vanish: in m_xml_devices %5 directly follows a word, so an empty fifth value leaves no
    // gap.
    replaceAll(text, token, args[i - 1]);
  }
  return text;
}

// Fixed-point text rounded to the given number of decimals: num(16.7, 3) is "16.700" and num(2, 0)
// is "2". A negative number of decimals counts for printf as none given, and it then writes six.
// The minus is the ASCII hyphen and survives rounding, so num(-0.0004, 3) is "-0.000". Infinity
// and NaN come out as letters, which isNumberText refuses. The decimal mark is that of the C
// locale in force, whereas localDecimals looks for a point.
std::string num(double value, int decimals) {
  // Ample for everyday values, though a double can have over 300 digits before the point. snprintf
  // writes at most 63 characters and the terminating zero, so a longer number is cut off at the
  // right instead of running past the buffer.
  char buffer[64];
  // The star takes the precision from the argument list. The return value is the length the whole
  // text would have, not what fitted, so it serves here as a sign of failure and not as a length.
  const int written = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  // After a formatting error the buffer's content cannot be relied on, so the result is empty.
  // Otherwise the string ends at the terminating zero.
  return written < 0 ? std::string() : std::string(buffer);
}

// Writes the decimal mark the Russian way: "16.700" becomes "16,700" and "0:16.700" becomes
// "0:16,700", while in English the text is returned untouched. It cannot tell what the digits
// mean, so a version, a dotted date or a file name with digits on both sides of a point changes
// too: "1.2.3" becomes "1,2,3". It is therefore meant for the text of a number, before that is set
// into a sentence with names in it.
std::string localDecimals(std::string text) {
  if (g_en.load()) return text;
  // Tests the ASCII range directly because the text may hold UTF-8: where char is signed, the
  // bytes of Cyrillic letters are negative, and std::isdigit must not be given such values. The
  // answer does not depend on the C locale either.
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // A point needs a digit on each side, so the first and last byte are left out: ".5" and "5."
  // stay as they are, as does the point before "mov" in a file name. Writing i + 1 < size and not
  // i < size - 1 keeps empty text right, since size - 1 would wrap to a huge number. One byte
  // replaces one byte, so positions hold during the loop, and no letter can be damaged, because
  // the bytes of a multibyte UTF-8 character are never ASCII.
  for (size_t i = 1; i + 1 < text.size(); ++i)
    if (text[i] == '.' && digit(text[i - 1]) && digit(text[i + 1])) text[i] = ',';
  return text;
}

// True for text made of nothing but digits, signs, points and spaces, with at least one digit. It
// looks at characters and not at grammar: "-16.700", "+ 5" and a range such as "3–7" pass, and so
// does "1.2.3". "0:16.700", "15 %" and "16,7" do not, because colon, percent sign and comma are
// refused. The test therefore belongs before localDecimals: in Russian "16.7" passes, but what
// localDecimals makes of it no longer does.
bool isNumberText(std::string_view text) {
  // Without this flag, empty text, a lone dash or a row of spaces would count as a number, as none
  // of them holds a refused character.
  bool digits = false;
  // Walks over bytes, not characters, and the body moves i as well: an ASCII character takes one
  // step, each of the two longer dashes three.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (text.compare(i, 3, "−") == 0 || text.compare(i, 3, "–") == 0) {
      // Both are three bytes in UTF-8, E2 88 92 and E2 80 93; two are skipped here and the loop's
      // ++i takes the third. Without the skip the next byte, 88 or 80, would be tested by itself
      // and refused. compare looks at no more than what is left of the text, so a dash cut short
      // at the end does not match, and after a match i is still inside the text.
      i += 2;  // U+2212 minus, U+2013 en dash
    } else if (c != '+' && c != '-' && c != '.' && c != ' ') {
      // The first foreign byte decides, whatever follows. Letters end here, and so do a no-break
      // space and a stray byte of a broken UTF-8 sequence.
      return false;
    }
  }
  return digits;
}

// Chooses among three noun forms by the rules of the current language and returns a table key, not
// the text. In Russian 1, 21 and 101 give _one, 2 to 4 and 22 give _few, and 0, 5, 11 and 12 give
// _many. In English 1 gives _one and the rest _many, so 21 files make "file_one" in Russian but
// "file_many" in English, and a key fits only the language it was made in. A new stem needs all
// three rows, since tr shows the bare key where one is missing.
std::string pluralKey(int64_t n, std::string_view stem) {
  // What remains when no test below applies: 0 and 5 to 20 in Russian, everything but 1 in
  // English. A negative n ends here too, since its remainder is zero or below: -1 % 10 is -1,
  // which is neither 1 nor between 2 and 4.
  const char* form = "_many";
  if (!g_en.load()) {
    // The last digit alone is not enough, because numbers ending in 11 to 14 take _many. 111 ends
    // in 1, but 111 % 100 is 11, so it fails this test, and its last digit fails the next. 112
    // ends in 2, but 112 % 100 is 12, which keeps it out of _few, whereas 122 leaves 22 there and
    // goes in.
    if (n % 10 == 1 && n % 100 != 11)
      form = "_one";
    else if (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14))
      form = "_few";
  } else if (n == 1) {
    // English never asks for _few, yet those rows need an English text as well, because allTexts
    // copies each row in the current language.
    form = "_one";
  }
  // The form brings its own underscore, so the stem is passed without one: "clip" gives
  // "clip_few".
  return std::string(stem) + form;
}

// The number, a space and the noun that fits it: countText(3, "clip") is "3 клипа" in Russian and
// "3 clips" in English, and 21 gives "21 клип" and "21 clips". Digits are not grouped, so a
// million is "1000000". pluralKey and tr each read the language, so it has to stay the same during
// the call for form and word to belong together. An unknown stem appears as its key.
std::string countText(int64_t n, std::string_view stem) { return std::to_string(n) + " " + tr(pluralKey(n, stem)); }

// Each row as (key, text) in the table's order, with places such as %1 still unfilled. The list is
// a copy in the language set at the time, so a receiver has to ask again after setLanguage. Rows
// are not merged: "cancel" comes twice, and because its texts are equal, it makes no difference
// whether a receiver keeps the first or the last.
std::vector<std::pair<std::string, std::string>> allTexts() {
  std::vector<std::pair<std::string, std::string>> texts;
  // The number of entries is known beforehand, so the vector need not move its pairs while it
  // grows.
  texts.reserve(std::size(kTable));
  // Both strings are built from the row's pointers, so the result owns its text. textOf loads the
  // flag row by row, so the language must hold still until the loop ends for the whole list to be
  // in one language.
  for (const Row& row : kTable) texts.emplace_back(row.key, textOf(row));
  return texts;
}

}  // namespace qvl::appcore
