<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>SessionMergeDialog</name>
    <message>
        <source>Merge capture blocks</source>
        <translation>Aufnahmeblöcke zusammenführen</translation>
    </message>
    <message>
        <source>One night that came out as several capture blocks - a focal length that scatters, a filter that only some runs name - can be put back together. Only blocks of the same night, target and optics can be merged, and the filter in effect has to be the same. Nothing is deleted from your files, and the merge can be undone.</source>
        <translation>Eine Nacht, die in mehrere Aufnahmeblöcke zerfallen ist – eine schwankende Brennweite, ein Filter, den nur manche Läufe nennen –, lässt sich wieder zusammenführen. Nur Blöcke derselben Nacht, desselben Ziels und derselben Optik können zusammengeführt werden, und der geltende Filter muss derselbe sein. Von Ihren Dateien wird nichts gelöscht, und die Zusammenführung lässt sich rückgängig machen.</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Filter in effect</source>
        <translation>Geltender Filter</translation>
    </message>
    <message>
        <source>Lights</source>
        <translation>Lights</translation>
    </message>
    <message>
        <source>Setup</source>
        <translation>Setup</translation>
    </message>
    <message>
        <source>Site</source>
        <translation>Standort</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keiner</translation>
    </message>
    <message>
        <source>assigned</source>
        <translation>zugeordnet</translation>
    </message>
    <message>
        <source>Keep this capture block:</source>
        <translation>Diesen Aufnahmeblock behalten:</translation>
    </message>
    <message>
        <source>Merge</source>
        <translation>Zusammenführen</translation>
    </message>
    <message>
        <source>Night</source>
        <translation>Nacht</translation>
    </message>
    <message>
        <source>Merged blocks</source>
        <translation>Zusammengeführte Blöcke</translation>
    </message>
    <message>
        <source>Frames</source>
        <translation>Aufnahmen</translation>
    </message>
    <message>
        <source>Merged at</source>
        <translation>Zusammengeführt am</translation>
    </message>
    <message>
        <source>No capture blocks of this night have been merged.</source>
        <translation>In dieser Nacht wurden keine Aufnahmeblöcke zusammengeführt.</translation>
    </message>
    <message>
        <source>Undoing puts the merged capture blocks back with the frames they held. Frames added afterwards stay in the merged block.</source>
        <translation>Das Rückgängigmachen stellt die zusammengeführten Aufnahmeblöcke mit ihren Aufnahmen wieder her. Später hinzugekommene Aufnahmen bleiben im zusammengeführten Block.</translation>
    </message>
    <message>
        <source>Earlier merges</source>
        <translation>Frühere Zusammenführungen</translation>
    </message>
    <message>
        <source>Undo this merge</source>
        <translation>Diese Zusammenführung rückgängig machen</translation>
    </message>
    <message>
        <source>no filter</source>
        <translation>kein Filter</translation>
    </message>
    <message>
        <source>{blocks} will be merged into the kept one: {frames}, {lights}.</source>
        <translation>In den behaltenen Block übernommen: {blocks}, {frames}, {lights}.</translation>
    </message>
    <message>
        <source>Select at least two capture blocks.</source>
        <translation>Wählen Sie mindestens zwei Aufnahmeblöcke.</translation>
    </message>
    <message>
        <source>One of these capture blocks no longer exists. Reload the page and try again.</source>
        <translation>Einer dieser Aufnahmeblöcke existiert nicht mehr. Laden Sie die Seite neu und versuchen Sie es noch einmal.</translation>
    </message>
    <message>
        <source>A capture block cannot be merged into itself.</source>
        <translation>Ein Aufnahmeblock kann nicht mit sich selbst zusammengeführt werden.</translation>
    </message>
    <message>
        <source>Only capture blocks that belong to a target can be merged. Assign a target first.</source>
        <translation>Nur Aufnahmeblöcke, die zu einem Ziel gehören, können zusammengeführt werden. Ordnen Sie zuerst ein Ziel zu.</translation>
    </message>
    <message>
        <source>These capture blocks belong to different targets.</source>
        <translation>Diese Aufnahmeblöcke gehören zu verschiedenen Zielen.</translation>
    </message>
    <message>
        <source>These capture blocks are from different nights.</source>
        <translation>Diese Aufnahmeblöcke stammen aus verschiedenen Nächten.</translation>
    </message>
    <message>
        <source>The filter in effect is not the same. Give the capture blocks the same filter first (Assign a filter…), then merge them.</source>
        <translation>Der geltende Filter ist nicht derselbe. Geben Sie den Aufnahmeblöcken zuerst denselben Filter (Filter zuweisen…) und führen Sie sie dann zusammen.</translation>
    </message>
    <message>
        <source>These capture blocks were shot with a different camera, telescope or focal length.</source>
        <translation>Diese Aufnahmeblöcke wurden mit einer anderen Kamera, einem anderen Teleskop oder einer anderen Brennweite aufgenommen.</translation>
    </message>
    <message>
        <source>They have different setups assigned. Make the setup the same first; CORVANE will not choose between two.</source>
        <translation>Ihnen sind verschiedene Setups zugeordnet. Gleichen Sie das Setup zuerst an; CORVANE wählt nicht zwischen zweien.</translation>
    </message>
    <message>
        <source>They have different sites assigned. Make the site the same first; CORVANE will not choose between two.</source>
        <translation>Ihnen sind verschiedene Standorte zugeordnet. Gleichen Sie den Standort zuerst an; CORVANE wählt nicht zwischen zweien.</translation>
    </message>
    <message>
        <source>They have different analysis choices for the night. Make them the same first.</source>
        <translation>Sie haben für die Nacht verschiedene Analyseeinstellungen. Gleichen Sie diese zuerst an.</translation>
    </message>
    <message>
        <source>Undo the later merges of this capture block first, starting with the newest.</source>
        <translation>Machen Sie zuerst die späteren Zusammenführungen dieses Aufnahmeblocks rückgängig, beginnend mit der neuesten.</translation>
    </message>
    <message>
        <source>This merge no longer exists. Reload the page.</source>
        <translation>Diese Zusammenführung existiert nicht mehr. Laden Sie die Seite neu.</translation>
    </message>
    <message>
        <source>The merged capture block no longer exists. Undo is unavailable.</source>
        <translation>Der zusammengeführte Aufnahmeblock existiert nicht mehr. Rückgängigmachen ist nicht möglich.</translation>
    </message>
    <message>
        <source>An original capture block ID is already in use. Undo is unavailable.</source>
        <translation>Eine ursprüngliche Aufnahmeblock-ID ist bereits vergeben. Rückgängigmachen ist nicht möglich.</translation>
    </message>
    <message>
        <source>The inherited merge history is incomplete or has moved. Undo is unavailable.</source>
        <translation>Die übernommene Zusammenführungsgeschichte ist unvollständig oder wurde verschoben. Rückgängigmachen ist nicht möglich.</translation>
    </message>
    <message>
        <source>These capture blocks have moved to another target. Their target history must be restored before undoing this merge.</source>
        <translation>Diese Aufnahmeblöcke wurden einem anderen Ziel zugeordnet. Ihre Zielgeschichte muss wiederhergestellt werden, bevor diese Zusammenführung rückgängig gemacht werden kann.</translation>
    </message>
    <message>
        <source>The capture block that is kept has no setup; it takes over the one of the others.</source>
        <translation>Der behaltene Aufnahmeblock hat kein Setup; er übernimmt das der anderen.</translation>
    </message>
    <message>
        <source>The capture block that is kept has no site; it takes over the one of the others.</source>
        <translation>Der behaltene Aufnahmeblock hat keinen Standort; er übernimmt den der anderen.</translation>
    </message>
    <message>
        <source>The capture block that is kept has no analysis choices; it takes over those of the others.</source>
        <translation>Der behaltene Aufnahmeblock hat keine Analyseeinstellungen; er übernimmt die der anderen.</translation>
    </message>
    <message>
        <source>The notes of all the capture blocks are joined.</source>
        <translation>Die Notizen aller Aufnahmeblöcke werden zusammengefügt.</translation>
    </message>
    <message>
        <source>The headers do not agree about the filter, so the merged capture block states “{filter}” itself. Frames a later scan adds are filed under it too.</source>
        <translation>Die Header sind sich beim Filter nicht einig, daher legt der zusammengeführte Aufnahmeblock selbst „{filter}“ fest. Aufnahmen, die ein späterer Scan hinzufügt, werden ebenfalls darunter abgelegt.</translation>
    </message>
    <message numerus="yes">
        <source>%n saved stacking plan(s) name a capture block that goes away; they will show as changed.</source>
        <translation>
            <numerusform>%n gespeicherter Stacking-Plan nennt einen Aufnahmeblock, der wegfällt; er wird als geändert angezeigt.</numerusform>
            <numerusform>%n gespeicherte Stacking-Pläne nennen einen Aufnahmeblock, der wegfällt; sie werden als geändert angezeigt.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n capture block(s)</source>
        <translation>
            <numerusform>%n Aufnahmeblock</numerusform>
            <numerusform>%n Aufnahmeblöcke</numerusform>
        </translation>
    </message>
</context>
</TS>
