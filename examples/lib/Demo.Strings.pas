unit Demo.Strings;

{ Small string helpers shared by the demo programs. }

interface

function PadRight(const S: string; Width: Integer): string;
function PadLeft(const S: string; Width: Integer): string;
function Initials(const FullName: string): string;

implementation

uses
  SysUtils;

function PadRight(const S: string; Width: Integer): string;
begin
  Result := S;
  while Length(Result) < Width do
    Result := Result + ' ';
end;

function PadLeft(const S: string; Width: Integer): string;
begin
  Result := S;
  while Length(Result) < Width do
    Result := ' ' + Result;
end;

function Initials(const FullName: string): string;
var
  I: Integer;
  AtWordStart: Boolean;
begin
  Result := '';
  AtWordStart := True;
  for I := 1 to Length(FullName) do
  begin
    if FullName[I] = ' ' then
      AtWordStart := True
    else if AtWordStart then
    begin
      Result := Result + UpperCase(FullName[I]);
      AtWordStart := False;
    end;
  end;
end;

end.
