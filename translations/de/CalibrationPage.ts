<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>CalibrationPage</name>
    <message>
        <source>Unknown camera</source>
        <translation>Unbekannte Kamera</translation>
    </message>
    <message>
        <source>Unassigned</source>
        <translation>Nicht zugeordnet</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>Vollständig</translation>
    </message>
    <message>
        <source>Too few</source>
        <translation>Zu wenige</translation>
    </message>
    <message>
        <source>Missing</source>
        <translation>Fehlend</translation>
    </message>
    <message>
        <source>Not needed</source>
        <translation>Nicht nötig</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>No darks for this camera.</source>
        <translation>Keine Darks für diese Kamera.</translation>
    </message>
    <message>
        <source>Available darks differ in: {settings}.</source>
        <translation>Vorhandene Darks weichen ab in: {settings}.</translation>
    </message>
    <message>
        <source>Gain {gain}</source>
        <translation>Gain {gain}</translation>
    </message>
    <message>
        <source>Dark set</source>
        <translation>Dark-Satz</translation>
    </message>
    <message>
        <source>Camera: {camera}
Exposure: {exposure}
Gain: {gain}
Offset: {offset}
Temperature: {temperature}
Binning: {binning}
Read mode: {read_mode}</source>
        <translation>Kamera: {camera}
Belichtung: {exposure}
Gain: {gain}
Offset: {offset}
Temperatur: {temperature}
Binning: {binning}
Auslesemodus: {read_mode}</translation>
    </message>
    <message>
        <source>Renew now</source>
        <translation>Jetzt erneuern</translation>
    </message>
    <message>
        <source>Due {date}</source>
        <translation>Fällig am {date}</translation>
    </message>
    <message>
        <source>Current until {date}</source>
        <translation>Aktuell bis {date}</translation>
    </message>
    <message>
        <source>Date unknown</source>
        <translation>Datum unbekannt</translation>
    </message>
    <message>
        <source>Not currently used</source>
        <translation>Derzeit nicht verwendet</translation>
    </message>
    <message>
        <source>Bias {count}</source>
        <translation>Bias {count}</translation>
    </message>
    <message>
        <source>Darkflats {count}</source>
        <translation>Darkflats {count}</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Projekt</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>Belichtung</translation>
    </message>
    <message>
        <source>Read mode</source>
        <translation>Auslesemodus</translation>
    </message>
    <message>
        <source>Gain</source>
        <translation>Gain</translation>
    </message>
    <message>
        <source>Offset</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Temperatur</translation>
    </message>
    <message>
        <source>Lights</source>
        <translation>Lights</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Nights</source>
        <translation>Nächte</translation>
    </message>
    <message>
        <source>Darks</source>
        <translation>Darks</translation>
    </message>
    <message>
        <source>Flats</source>
        <translation>Flats</translation>
    </message>
    <message>
        <source>Bias / Darkflats</source>
        <translation>Bias / Darkflats</translation>
    </message>
    <message>
        <source>Either route calibrates these lights: {bias} matching bias frames, {dark_flats} matching dark flats.</source>
        <translation>Beide Wege kalibrieren diese Lights: {bias} passende Bias-Aufnahmen, {dark_flats} passende Darkflats.</translation>
    </message>
    <message>
        <source>{bias} matching bias frames. No flats matched, so dark flats are not needed.</source>
        <translation>{bias} passende Bias-Aufnahmen. Keine passenden Flats, daher werden keine Darkflats benötigt.</translation>
    </message>
    <message>
        <source>Captured</source>
        <translation>Aufgenommen</translation>
    </message>
    <message>
        <source>Frames</source>
        <translation>Aufnahmen</translation>
    </message>
    <message>
        <source>Used by</source>
        <translation>Verwendet von</translation>
    </message>
    <message>
        <source>Renewal</source>
        <translation>Erneuerung</translation>
    </message>
    <message>
        <source>Series</source>
        <translation>Serie</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Zustand</translation>
    </message>
    <message>
        <source>Excluded</source>
        <translation>Ausgeschlossen</translation>
    </message>
    <message>
        <source>Counted</source>
        <translation>Gezählt</translation>
    </message>
    <message>
        <source>Finding</source>
        <translation>Befund</translation>
    </message>
    <message>
        <source>{complete}/{projects} project covered · {integration}</source>
        <translation>{complete}/{projects} Projekt abgedeckt · {integration}</translation>
    </message>
    <message>
        <source>{complete}/{projects} projects covered · {integration}</source>
        <translation>{complete}/{projects} Projekte abgedeckt · {integration}</translation>
    </message>
    <message>
        <source>Cameras</source>
        <translation>Kameras</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Kalibrierung</translation>
    </message>
    <message>
        <source>See at a glance whether each camera and project has the correction frames it needs, and keep the shared dark library current.</source>
        <translation>Auf einen Blick sehen, ob jede Kamera und jedes Projekt die nötigen Korrekturaufnahmen hat, und die gemeinsame Dark-Bibliothek aktuell halten.</translation>
    </message>
    <message>
        <source>Cameras and correction frames</source>
        <translation>Kameras und Korrekturaufnahmen</translation>
    </message>
    <message>
        <source>No projects with light frames for this camera.</source>
        <translation>Keine Projekte mit Lights für diese Kamera.</translation>
    </message>
    <message>
        <source>Projects</source>
        <translation>Projekte</translation>
    </message>
    <message>
        <source>No dark sets for this camera.</source>
        <translation>Keine Dark-Sätze für diese Kamera.</translation>
    </message>
    <message>
        <source>Dark sets</source>
        <translation>Dark-Sätze</translation>
    </message>
    <message>
        <source>No questionable calibration series found.</source>
        <translation>Keine fragwürdigen Kalibrierserien gefunden.</translation>
    </message>
    <message>
        <source>Questionable calibration series</source>
        <translation>Fragwürdige Kalibrierserien</translation>
    </message>
    <message>
        <source>Projects captured with this camera</source>
        <translation>Mit dieser Kamera aufgenommene Projekte</translation>
    </message>
    <message>
        <source>One row per capture configuration: a different exposure, read mode, gain, offset or set temperature needs its own correction frames. The counts are the matching frames actually in the archive.</source>
        <translation>Eine Zeile je Aufnahmekonfiguration: Eine andere Belichtung, ein anderer Auslesemodus, Gain, Offset oder eine andere Solltemperatur braucht eigene Korrekturaufnahmen. Gezählt werden die passenden Aufnahmen, die tatsächlich im Archiv liegen.</translation>
    </message>
    <message>
        <source>Project coverage</source>
        <translation>Projektabdeckung</translation>
    </message>
    <message>
        <source>Darks are shared by every matching project. Capture a fresh set after twelve months, but keep older sets: projects that used them must remain reproducible and old raw data may still depend on them.</source>
        <translation>Darks teilen sich alle passenden Projekte. Nehmen Sie nach zwölf Monaten einen neuen Satz auf, aber behalten Sie ältere Sätze: Projekte, die sie verwendet haben, müssen reproduzierbar bleiben, und alte Rohdaten können noch von ihnen abhängen.</translation>
    </message>
    <message>
        <source>Shared dark library</source>
        <translation>Gemeinsame Dark-Bibliothek</translation>
    </message>
    <message>
        <source>Dark library</source>
        <translation>Dark-Bibliothek</translation>
    </message>
    <message>
        <source>Confirm as unusable</source>
        <translation>Als unbrauchbar bestätigen</translation>
    </message>
    <message>
        <source>Count it again</source>
        <translation>Wieder mitzählen</translation>
    </message>
    <message>
        <source>This deeper check flags series whose measured pixels contradict their FITS type. Nothing is excluded and no file is touched until you confirm it.</source>
        <translation>Diese gründlichere Prüfung markiert Serien, deren gemessene Pixel ihrem FITS-Typ widersprechen. Nichts wird ausgeschlossen und keine Datei berührt, bis Sie es bestätigen.</translation>
    </message>
    <message>
        <source>Checks</source>
        <translation>Prüfungen</translation>
    </message>
    <message>
        <source>{cameras} in the light archive</source>
        <translation>{cameras} im Light-Archiv</translation>
    </message>
    <message>
        <source>{hours} h</source>
        <translation>{hours} h</translation>
    </message>
    <message>
        <source>Projects without darks</source>
        <translation>Projekte ohne Darks</translation>
    </message>
    <message>
        <source>{series}

{reasons}

This series will stop counting as calibration. No file is moved or deleted, and this can be taken back.</source>
        <translation>{series}

{reasons}

Diese Serie zählt dann nicht mehr als Kalibrierung. Keine Datei wird verschoben oder gelöscht, und das lässt sich zurücknehmen.</translation>
    </message>
    <message>
        <source>{frames}× {exposure} {filter}</source>
        <translation>{frames}× {exposure} {filter}</translation>
    </message>
    <message>
        <source>unknown exposure</source>
        <translation>unbekannte Belichtung</translation>
    </message>
    <message>
        <source>no filter</source>
        <translation>kein Filter</translation>
    </message>
    <message>
        <source>Light capture</source>
        <translation>Light-Aufnahme</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Usable after review</source>
        <translation>Nach Prüfung verwendbar</translation>
    </message>
    <message>
        <source>Exposures</source>
        <translation>Belichtungen</translation>
    </message>
    <message>
        <source>Capture configuration</source>
        <translation>Aufnahmekonfiguration</translation>
    </message>
    <message>
        <source>Binning</source>
        <translation>Binning</translation>
    </message>
    <message>
        <source>Correction frames</source>
        <translation>Korrekturaufnahmen</translation>
    </message>
    <message>
        <source>Bias</source>
        <translation>Bias</translation>
    </message>
    <message>
        <source>Darkflats</source>
        <translation>Darkflats</translation>
    </message>
    <message>
        <source>Retention</source>
        <translation>Aufbewahrung</translation>
    </message>
    <message numerus="yes">
        <source>%n capture configurations</source>
        <translation>
            <numerusform>%n Aufnahmekonfiguration</numerusform>
            <numerusform>%n Aufnahmekonfigurationen</numerusform>
        </translation>
    </message>
    <message>
        <source>Gaps</source>
        <translation>Lücken</translation>
    </message>
    <message>
        <source>Not checked yet: the calibration frames of this camera have no pixel measurement to compare.</source>
        <translation>Noch nicht geprüft: Die Kalibrieraufnahmen dieser Kamera haben keine Pixelmessung zum Vergleichen.</translation>
    </message>
    <message>
        <source>Select a project row or a dark set to see its details.</source>
        <translation>Wählen Sie eine Projektzeile oder einen Dark-Satz, um die Details zu sehen.</translation>
    </message>
    <message>
        <source>at least the recommended number of matching frames (darks {dark}, flats {flat}, bias {bias}, dark flats {dark_flat})</source>
        <translation>mindestens die empfohlene Zahl passender Aufnahmen (Darks {dark}, Flats {flat}, Bias {bias}, Darkflats {dark_flat})</translation>
    </message>
    <message>
        <source>fewer than recommended</source>
        <translation>weniger als empfohlen</translation>
    </message>
    <message>
        <source>none matching</source>
        <translation>keine passenden</translation>
    </message>
</context>
</TS>
