<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>MergeProjectsDialog</name>
    <message>
        <source>{name}  ·  Nights: {nights} · Lights: {lights}</source>
        <translation>{name}  ·  Nächte: {nights} · Lights: {lights}</translation>
    </message>
    <message>
        <source>Merge projects</source>
        <translation>Projekte zusammenführen</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Projekt</translation>
    </message>
    <message>
        <source>What the projects are</source>
        <translation>Was die Projekte sind</translation>
    </message>
    <message>
        <source>One field under two names</source>
        <translation>Ein Feld unter zwei Namen</translation>
    </message>
    <message>
        <source>The nights belong to the same target and become one project. Integration time, calibration and goals are then counted together.</source>
        <translation>Die Nächte gehören zum selben Ziel und werden ein Projekt. Integrationszeit, Kalibrierung und Ziele werden dann gemeinsam gezählt.</translation>
    </message>
    <message>
        <source>Panels of one mosaic</source>
        <translation>Felder eines Mosaiks</translation>
    </message>
    <message>
        <source>Different fields of one picture. Nothing moves: both projects stay as they are, and each panel keeps its own integration time. The mosaic then reads as its thinnest panel, because that is how deep the picture is everywhere.</source>
        <translation>Verschiedene Felder eines Bildes. Nichts wird verschoben: Beide Projekte bleiben, wie sie sind, und jedes Feld behält seine eigene Integrationszeit. Das Mosaik zählt dann so viel wie sein dünnstes Feld, denn so tief ist das Bild überall.</translation>
    </message>
    <message>
        <source>Which projects</source>
        <translation>Welche Projekte</translation>
    </message>
    <message>
        <source>Move out of</source>
        <translation>Verschieben aus</translation>
    </message>
    <message>
        <source>Into</source>
        <translation>In</translation>
    </message>
    <message>
        <source>Named after the panels</source>
        <translation>Nach den Feldern benannt</translation>
    </message>
    <message>
        <source>Mosaic name</source>
        <translation>Mosaikname</translation>
    </message>
    <message>
        <source>Every night is included. Clear the ones that should stay where they are — whole projects and single nights are the same choice.</source>
        <translation>Jede Nacht ist enthalten. Entfernen Sie den Haken bei denen, die bleiben sollen, wo sie sind – ganze Projekte und einzelne Nächte sind dieselbe Wahl.</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>A panel is a whole project, so there is nothing to pick here. Both projects keep every night they have.</source>
        <translation>Ein Feld ist ein ganzes Projekt, hier ist also nichts auszuwählen. Beide Projekte behalten jede Nacht, die sie haben.</translation>
    </message>
    <message>
        <source>This project holds no observing night.</source>
        <translation>Dieses Projekt enthält keine Beobachtungsnacht.</translation>
    </message>
    <message>
        <source>Merge</source>
        <translation>Zusammenführen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Make a mosaic</source>
        <translation>Mosaik bilden</translation>
    </message>
    <message>
        <source>Files are never moved or changed here. This reassigns catalogue entries: the same frames in the same folders, under a different project.</source>
        <translation>Hier werden keine Dateien verschoben oder verändert. Es werden Katalogeinträge neu zugeordnet: dieselben Aufnahmen in denselben Ordnern, unter einem anderen Projekt.</translation>
    </message>
    <message>
        <source>Nothing is moved and nothing is reassigned. Both projects stay exactly as they are, and a mosaic project is what says they are panels of one picture.</source>
        <translation>Nichts wird verschoben und nichts neu zugeordnet. Beide Projekte bleiben genau, wie sie sind, und ein Mosaikprojekt hält fest, dass sie Felder eines Bildes sind.</translation>
    </message>
    <message>
        <source>This project</source>
        <translation>Dieses Projekt</translation>
    </message>
    <message>
        <source>Together with</source>
        <translation>Zusammen mit</translation>
    </message>
    <message>
        <source>Group as mosaic</source>
        <translation>Als Mosaik gruppieren</translation>
    </message>
    <message>
        <source>No mosaic would be made.</source>
        <translation>Es würde kein Mosaik gebildet.</translation>
    </message>
    <message>
        <source>“{name}”: {panels}</source>
        <translation>„{name}“: {panels}</translation>
    </message>
    <message>
        <source>Panels: {count}</source>
        <translation>Felder: {count}</translation>
    </message>
    <message>
        <source>Nothing is moved.</source>
        <translation>Nichts wird verschoben.</translation>
    </message>
    <message>
        <source>Nothing would be merged.</source>
        <translation>Es würde nichts zusammengeführt.</translation>
    </message>
    <message>
        <source>“{source}” → “{target}”</source>
        <translation>„{source}“ → „{target}“</translation>
    </message>
    <message>
        <source>Nights: {count}</source>
        <translation>Nächte: {count}</translation>
    </message>
    <message>
        <source>Frames: {count}</source>
        <translation>Aufnahmen: {count}</translation>
    </message>
    <message>
        <source>Recorded integration: {duration}</source>
        <translation>Aufgezeichnete Integration: {duration}</translation>
    </message>
    <message>
        <source>Processing files: {count}</source>
        <translation>Verarbeitungsdateien: {count}</translation>
    </message>
    <message>
        <source>Pick two different projects.</source>
        <translation>Wählen Sie zwei verschiedene Projekte.</translation>
    </message>
    <message>
        <source>The project to move out of no longer exists.</source>
        <translation>Das Projekt, aus dem verschoben werden soll, gibt es nicht mehr.</translation>
    </message>
    <message>
        <source>The project to move into no longer exists.</source>
        <translation>Das Projekt, in das verschoben werden soll, gibt es nicht mehr.</translation>
    </message>
    <message>
        <source>Tick at least one night.</source>
        <translation>Haken Sie mindestens eine Nacht an.</translation>
    </message>
    <message>
        <source>That is not something this dialog can carry out.</source>
        <translation>Das kann dieser Dialog nicht ausführen.</translation>
    </message>
    <message>
        <source>A panel is a whole project. Single nights cannot become one — move them into a project of their own first.</source>
        <translation>Ein Feld ist ein ganzes Projekt. Einzelne Nächte können keines werden – verschieben Sie sie zuerst in ein eigenes Projekt.</translation>
    </message>
    <message>
        <source>A mosaic cannot hold another mosaic. One level is enough.</source>
        <translation>Ein Mosaik kann kein anderes Mosaik enthalten. Eine Ebene genügt.</translation>
    </message>
    <message>
        <source>One of these projects is already a panel of another mosaic.</source>
        <translation>Eines dieser Projekte ist bereits ein Feld eines anderen Mosaiks.</translation>
    </message>
    <message>
        <source>A mosaic holds panels and nothing else, and this project has nights of its own.</source>
        <translation>Ein Mosaik enthält Felder und sonst nichts, und dieses Projekt hat eigene Nächte.</translation>
    </message>
    <message>
        <source>Another project already carries this name. Two of one name stop the next scan, because a project is looked up by it.</source>
        <translation>Ein anderes Projekt trägt diesen Namen bereits. Zwei gleichnamige Projekte halten den nächsten Scan auf, weil ein Projekt über seinen Namen gefunden wird.</translation>
    </message>
    <message>
        <source>Nothing is left in “{source}” afterwards, so the project itself is removed. Its rating, status and notes go with it; the frames do not.</source>
        <translation>In „{source}“ bleibt danach nichts übrig, daher wird das Projekt selbst entfernt. Seine Bewertung, sein Status und seine Notizen gehen mit ihm; die Aufnahmen nicht.</translation>
    </message>
    <message>
        <source>“{source}” stays as it is. Nights remaining there: {count}.</source>
        <translation>„{source}“ bleibt, wie es ist. Dort verbleibende Nächte: {count}.</translation>
    </message>
    <message>
        <source>Some of these nights point somewhere else than “{target}” does. After the merge the target and field tab draws every field separately — if these are panels of one picture rather than one field, a mosaic is what you want instead.</source>
        <translation>Einige dieser Nächte zeigen woandershin als „{target}“. Nach dem Zusammenführen zeichnet der Reiter Ziel und Feld jedes Feld einzeln – sind es Felder eines Bildes statt eines Feldes, ist ein Mosaik das, was Sie wollen.</translation>
    </message>
    <message>
        <source>The header names {names} stay with “{source}”, because frames that carry them remain there. A later scan of that material follows the old route.</source>
        <translation>Die Headernamen {names} bleiben bei „{source}“, weil Aufnahmen, die sie tragen, dort verbleiben. Ein späterer Scan dieses Materials folgt dem alten Weg.</translation>
    </message>
    <message>
        <source>“{target}” already states a goal for {names}, so its own figure is kept rather than replaced.</source>
        <translation>„{target}“ nennt bereits ein Ziel für {names}, daher bleibt sein eigener Wert erhalten und wird nicht ersetzt.</translation>
    </message>
    <message>
        <source>Stacking plans renamed on the way over, because “{target}” already has a plan of that name: {count}.</source>
        <translation>Stacking-Pläne, die beim Übertragen umbenannt werden, weil „{target}“ bereits einen Plan dieses Namens hat: {count}.</translation>
    </message>
    <message>
        <source>A mosaic project “{name}” is created to hold them. It gets no nights and no frames of its own — everything stays on the panels.</source>
        <translation>Ein Mosaikprojekt „{name}“ wird angelegt, das sie zusammenhält. Es bekommt keine eigenen Nächte und Aufnahmen – alles bleibt bei den Feldern.</translation>
    </message>
    <message>
        <source>“{name}” is already a mosaic, so this becomes another panel of it.</source>
        <translation>„{name}“ ist bereits ein Mosaik, daher wird dies ein weiteres Feld davon.</translation>
    </message>
    <message>
        <source>These two point at the same piece of sky, so they look like one field under two names rather than two panels. Merging may be what you want instead.</source>
        <translation>Diese beiden zeigen auf dasselbe Stück Himmel und wirken daher eher wie ein Feld unter zwei Namen als wie zwei Felder eines Mosaiks. Vielleicht möchten Sie sie stattdessen zusammenführen.</translation>
    </message>
    <message>
        <source>These were shot through different optics. Panels of one picture normally share a rig — this still works, but the panels are not comparable frame for frame.</source>
        <translation>Diese wurden mit unterschiedlicher Optik aufgenommen. Felder eines Bildes teilen sich normalerweise eine Ausrüstung – es funktioniert trotzdem, aber die Felder sind nicht Aufnahme für Aufnahme vergleichbar.</translation>
    </message>
    <message>
        <source>Darks and bias that stay in the project independent calibration pool: {count}.</source>
        <translation>Darks und Bias, die im projektunabhängigen Kalibrierbestand bleiben: {count}.</translation>
    </message>
    <message>
        <source>Night</source>
        <translation>Nacht</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Lights</source>
        <translation>Lights</translation>
    </message>
    <message>
        <source>Integration</source>
        <translation>Integration</translation>
    </message>
    <message>
        <source>Observing nights</source>
        <translation>Beobachtungsnächte</translation>
    </message>
    <message>
        <source>From target</source>
        <translation>Abstand zum Ziel</translation>
    </message>
</context>
</TS>
