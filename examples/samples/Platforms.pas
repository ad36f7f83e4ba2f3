unit Platforms;

(* A uses list whose entries depend on the target: both branches are read. *)

interface

uses
  SysUtils,
  {$IFDEF MSWINDOWS}
  Windows, Registry,
  {$ELSE}
  BaseUnix, Unix,
  {$ENDIF}
  Classes;

function HomeDir: string;

implementation

function HomeDir: string;
begin
  Result := GetEnvironmentVariable('HOME');
end;

end.
